/*
 * Checks, by tables of cases, how typed recipient text is reduced to usable addresses and fax
 * numbers.
 */
#include <gtest/gtest.h>

#include "correspondence/RecipientText.h"

TEST(RecipientText, CleanEMailList) {
  struct Case {
    const char* Text;
    const char* Clean;
  } cases[] = {
      {"Ana P\xE9rez ana@cliente.es", "ana@cliente.es"},
      {"mailto:ana@cliente.es; pedidos@cliente.es", "ana@cliente.es;pedidos@cliente.es"},
      {"sin arroba; b@x.es", "b@x.es"},
      {"a@x.es; b@y.es.", "a@x.es;b@y.es"},
      {"Ana <ana@x.es>", "<ana@x.es>"},
      {"a@x.es \r\nb@y.es", "a@x.es\r\nb@y.es"},
      {"", ""},
      {"nadie", ""},
      {"a@x.es..", "a@x.es."},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanEMailList(c.Text), c.Clean) << c.Text;
}

TEST(RecipientText, KeepDigitsAndCommasAndBlanksBeforeCR) {
  struct Case {
    const char* Text;
    const char* Kept;
  } cases[] = {
      {"(+34) 93 555-12-34, 2", "34935551234,2"},
      {"*93 555,12-34", "93555,1234"},
      {"sin número", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepDigitsAndCommas(c.Text), c.Kept) << c.Text;
  // The blank after c stays because no CR follows it.
  EXPECT_EQ(StripBlankBeforeCR("a   \r\nb \rc "), "a\r\nb\rc ");
}
