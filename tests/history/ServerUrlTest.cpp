#include "ServerUrl.h"

#include <gtest/gtest.h>

TEST(ServerUrl, ParsesWhatAStationIsGivenAndRefusesTheRest) {
    const struct {
        const char* text;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* database;
    } cases[] = {
        {"postgresql://shop@db.example:5433/history", "shop", "", "db.example", 5433, "history"},
        {"postgres://db/history", "", "", "db", 5432, "history"},
        {"postgresql://shop:p%40ss@10.0.0.5/gps?sslmode=require", "shop", "p@ss", "10.0.0.5", 5432,
         "gps"},
        {"postgresql://shop@[::1]:6000/h", "shop", "", "::1", 6000, "h"},
    };
    for (const auto& c : cases) {
        ServerUrl url;
        std::string error;
        ASSERT_TRUE(ServerUrl::Parse(c.text, url, error)) << c.text << ": " << error;
        EXPECT_EQ(url.user, c.user) << c.text;
        EXPECT_EQ(url.password, c.password) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.database, c.database) << c.text;
        EXPECT_EQ(url.Shown().find(":p@ss"), std::string::npos) << "never shows the password";
    }
    // Those with a password in them ("s3...") show them without it.
    for (const char* text :
         {"postgresql://shop@db:0/history", "postgresql://shop@db:5432x/history",
          "postgresql://shop@db:5432/", "postgresql://shop@/history",
          "postgresql://shop%4@db/history", "mysql://shop@db/history", "db:5432/history",
          "postgresql://shop:s3cret@db:0/history", "postgres://shop:s3cret@[::1/h",
          "mysql://shop:s3cret@db/history", "shop:s3cret@db/history",
          "postgresql://shop:s3%ZZcret@db/h", "postgresql://shop:s3/cr@et@db"}) {
        ServerUrl url;
        std::string error;
        ASSERT_FALSE(ServerUrl::Parse(text, url, error)) << text;
        EXPECT_NE(error.find(ServerUrl::WithoutPassword(text)), std::string::npos) << error;
        EXPECT_EQ(error.find("s3"), std::string::npos) << error;
        EXPECT_EQ(ServerUrl::WithoutPassword(text).find(":s3"), std::string::npos);
    }
}

TEST(ServerUrl, TheOptionIsTakenOutOfTheArgumentsInBothSpellings) {
    std::vector<std::string> args = {"list", "--history-server", "postgresql://a/b", "--json"};
    std::string value;
    std::string error;
    ASSERT_TRUE(ServerUrl::TakeOption(args, "--history-server", value, error));
    EXPECT_EQ(value, "postgresql://a/b");
    EXPECT_EQ(args, (std::vector<std::string>{"list", "--json"}));
    args = {"--history-server=postgresql://c/d", "sync"};
    ASSERT_TRUE(ServerUrl::TakeOption(args, "--history-server", value, error));
    EXPECT_EQ(value, "postgresql://c/d");
    args = {"sync", "--history-server"};
    EXPECT_FALSE(ServerUrl::TakeOption(args, "--history-server", value, error));
}
