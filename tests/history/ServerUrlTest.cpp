#include "ServerUrl.h"

#include <gtest/gtest.h>

TEST(ServerUrl, ParsesWhatAStationIsGivenAndRefusesTheRest) {
    const struct {
        const char* text;
        bool ok;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* database;
    } cases[] = {
        {"postgresql://shop@db.example:5433/history", true, "shop", "", "db.example", 5433,
         "history"},
        {"postgres://db/history", true, "", "", "db", 5432, "history"},
        {"postgresql://shop:p%40ss@10.0.0.5/gps?sslmode=require", true, "shop", "p@ss", "10.0.0.5",
         5432, "gps"},
        {"postgresql://shop@[::1]:6000/h", true, "shop", "", "::1", 6000, "h"},
        {"postgresql://shop@db:0/history", false, "", "", "", 0, ""},
        {"postgresql://shop@db:5432x/history", false, "", "", "", 0, ""},
        {"postgresql://shop@db:5432/", false, "", "", "", 0, ""},
        {"postgresql://shop@/history", false, "", "", "", 0, ""},
        {"postgresql://shop%4@db/history", false, "", "", "", 0, ""},
        {"mysql://shop@db/history", false, "", "", "", 0, ""},
        {"db:5432/history", false, "", "", "", 0, ""},
        // Refused with a password in them: the error shows them without it.
        {"postgresql://shop:s3cret@db:0/history", false, "", "", "", 0, ""},
        {"postgres://shop:s3cret@[::1/h", false, "", "", "", 0, ""},
        {"mysql://shop:s3cret@db/history", false, "", "", "", 0, ""},
        {"shop:s3cret@db/history", false, "", "", "", 0, ""},
        {"postgresql://shop:s3%ZZcret@db/h", false, "", "", "", 0, ""},
        {"postgresql://shop:s3/cr@et@db", false, "", "", "", 0, ""},
    };
    for (const auto& c : cases) {
        ServerUrl url;
        std::string error;
        ASSERT_EQ(ServerUrl::Parse(c.text, url, error), c.ok) << c.text << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(ServerUrl::WithoutPassword(c.text)), std::string::npos) << error;
            EXPECT_EQ(error.find("s3"), std::string::npos) << error;
            EXPECT_EQ(ServerUrl::WithoutPassword(c.text).find(":s3"), std::string::npos);
            continue;
        }
        EXPECT_EQ(url.user, c.user) << c.text;
        EXPECT_EQ(url.password, c.password) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.database, c.database) << c.text;
        EXPECT_EQ(url.Shown().find(":p@ss"), std::string::npos) << "never shows the password";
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
