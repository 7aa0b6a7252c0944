/*
 * Checks that printed text is formatted and appended to the buffer of its own level, and that a
 * callback, once set, receives the level and the text. The tests print through e_printf, m_printf
 * and d_printf and read back with qvsRefSinkText or qvsRefSinkCopy. Buffers and callback outlive a
 * single test, so the fixture resets them before and after each one.
 */
#include "qvshare/qvshare_ref.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class SinksTest : public ::testing::Test {
  protected:
    void SetUp() override { qvsRefReset(); }
    void TearDown() override { qvsRefReset(); }
};

TEST_F(SinksTest, EachLevelKeepsItsFormattedText) {
    // The result is the length of the formatted text, as with printf: "error 5\n" has 8
    // characters.
    EXPECT_EQ(e_printf("error %d\n", 5), 8);
    m_printf("info %s\n", "x");
    d_printf("debug %04X\n", 0xBEEFu);
    e_printf("second\n");
    EXPECT_STREQ(qvsRefSinkText(QVS_SINK_ERROR), "error 5\nsecond\n");
    EXPECT_STREQ(qvsRefSinkText(QVS_SINK_INFO), "info x\n");
    EXPECT_STREQ(qvsRefSinkText(QVS_SINK_DEBUG), "debug BEEF\n");
    EXPECT_STREQ(qvsRefSinkText(7), "");
    qvsRefSinkClear();
    EXPECT_STREQ(qvsRefSinkText(QVS_SINK_ERROR), "");
}

TEST_F(SinksTest, LongTextsAreKeptWhole) {
    const std::string line(3000, 'L');
    e_printf("%s|", line.c_str());
    EXPECT_EQ(std::string(qvsRefSinkText(QVS_SINK_ERROR)), line + "|");
    char small[5];
    // The result is the full length, 3000 + 1, although only four characters and the closing zero
    // fit into the five bytes.
    EXPECT_EQ(qvsRefSinkCopy(QVS_SINK_ERROR, small, sizeof small), 3001u);
    EXPECT_STREQ(small, "LLLL");
}

TEST_F(SinksTest, CallbackSeesEveryText) {
    struct Seen {
        std::vector<std::pair<int, std::string>> texts;
    } seen;
    // A lambda without captures converts to a plain function pointer, so the vector has to travel
    // through the context argument.
    qvsRefSetSink([](int level, const char* text,
                     void* context) { static_cast<Seen*>(context)->texts.emplace_back(level, text); },
                  &seen);
    m_printf("one %d", 1);
    d_printf("two");
    ASSERT_EQ(seen.texts.size(), 2u);
    EXPECT_EQ(seen.texts[0], std::make_pair(int(QVS_SINK_INFO), std::string("one 1")));
    EXPECT_EQ(seen.texts[1], std::make_pair(int(QVS_SINK_DEBUG), std::string("two")));
    qvsRefReset(); // also drops the callback
    e_printf("three");
    EXPECT_EQ(seen.texts.size(), 2u);
}

TEST_F(SinksTest, ConcurrentReportsAreAllKept) {
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                e_printf("%d:%03d\n", t, i);
        });
    for (auto& t : threads)
        t.join();
    const std::string text = qvsRefSinkText(QVS_SINK_ERROR);
    // A line such as "3:042\n" has 6 characters, so 8 * 500 * 6 = 24000; a lost line would make
    // the text shorter.
    EXPECT_EQ(text.size(), size_t(kThreads * kLines * 6));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_NE(text.find(std::to_string(t) + ":499\n"), std::string::npos);
}

} // namespace
