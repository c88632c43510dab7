/*
 * Feeds texts to the number conversions and the printf-style formatter, and checks the outcome by
 * return flag, stored value, exception text or default. The tests share no state.
 */
#include <gtest/gtest.h>

#include "common/Convert.h"
#include "common/Format.h"

using namespace marvo;

TEST(Convert, IntegersAcceptedAndRejected) {
  struct Case {
    const char *text;
    bool ok;
    // Compared only in accepted rows; the 0 in a refused row is filler, so what a failed call
    // leaves in the output is not fixed here.
    int value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-17", true, -17},
      {"+5", true, 5},
      {"  12", true, 12},
      {"$1F", true, 31},
      {"0x10", true, 16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"-", false, 0},
  };
  for (const Case &c : cases) {
    // No row expects -99, so a call that reports success without storing a number fails the value
    // check.
    int value = -99;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(Convert, ErrorsCarryThePlatformTexts) {
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  try {
    StrToFloat("");
    FAIL();
  } catch (const EConvertError &e) {
    EXPECT_STREQ(e.what(), "'' is not a valid floating point value");
  }
  EXPECT_EQ(StrToIntDef("abc", 7), 7);
}

TEST(Convert, FloatingPoint) {
  EXPECT_DOUBLE_EQ(StrToFloat("12.2"), 12.2);
  EXPECT_DOUBLE_EQ(StrToFloat(" 29.97 "), 29.97);
  EXPECT_DOUBLE_EQ(StrToFloat("1e3"), 1000.0);
  double v;
  EXPECT_FALSE(TryStrToFloat("inf", v));
  EXPECT_FALSE(TryStrToFloat("12,5", v));
  EXPECT_FALSE(TryStrToFloat("0x10", v));
}

TEST(Format, PrintfStyle) {
  EXPECT_EQ(Format("%s-%03d", "a", 7), "a-007");
  // A result cut to a smaller fixed buffer would fail the length check.
  EXPECT_EQ(Format("%s", std::string(5000, 'x').c_str()).size(), 5000u);
}
