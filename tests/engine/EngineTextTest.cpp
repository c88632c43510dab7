/*
 * Runs SplitFirst over a table of texts and checks both strings it changes, the head and the
 * remaining text, including a missing separator and one at the very start.
 */
#include <gtest/gtest.h>

#include "engine/EngineText.h"

using namespace marvo;

TEST(EngineTextTest, SplitFirst) {
  struct TCase {
    const char *Text, *Separator;
    bool Remove;
    const char *Head, *Rest;
  };
  const TCase cases[] = {
      {"name=value=x", "=", true, "name", "value=x"}, {"name=value", "=", false, "name", "name=value"},
      {"noseparator", "=", true, "noseparator", ""},  {"noseparator", "=", false, "noseparator", "noseparator"},
      {"a, b, c", ", ", true, "a", "b, c"},           {"=x", "=", true, "", "x"},
  };
  for (const TCase &c : cases) {
    std::string text = c.Text;
    // A leftover value shows that the head is overwritten, even with "" for "=x".
    std::string head = "stale";
    SplitFirst(text, c.Separator, c.Remove, head);
    EXPECT_EQ(head, c.Head) << c.Text;
    EXPECT_EQ(text, c.Rest) << c.Text;
  }
}
