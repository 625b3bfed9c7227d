// The sign-in window's own page for a load that failed: Russian reason, the
// address shown and kept for the retry, nothing of the address ever markup.
#include <gtest/gtest.h>

#include "support/load_failure_page.h"

using tolvo::load_failure_page;
using tolvo::LoadFailure;

// Each failure kind must map to its own Russian sentence, while the retry button, the address kept
// in data-url and the raw detail text must appear on the page whatever the kind.
TEST(LoadFailurePage, NamesTheReasonInRussianAndOffersARetry) {
  const std::pair<LoadFailure, const char*> cases[] = {
      {LoadFailure::host_not_found, "Адрес сайта не найден."}, {LoadFailure::refused, "Сайт не принимает соединения."},
      {LoadFailure::timed_out, "Сайт не ответил вовремя."},    {LoadFailure::no_network, "Нет связи с сетью."},
      {LoadFailure::other, "Страницу не удалось загрузить."},
  };
  for (auto [why, text] : cases) {
    // The detail and the address are the same in every case, so the reason sentence is the only
    // part of the page that changes between the five runs.
    std::string page = load_failure_page(why, "Connection refused", "https://hh.ru/account/login");
    EXPECT_NE(page.find(text), std::string::npos) << text;
    EXPECT_NE(page.find(">Повторить</button>"), std::string::npos);
    EXPECT_NE(page.find("data-url=\"https://hh.ru/account/login\""), std::string::npos);
    EXPECT_NE(page.find("Connection refused"), std::string::npos);
  }
}

TEST(LoadFailurePage, AnAddressOrDetailWithMarkupStaysText) {
  // The address closes the data-url quote and then opens a script, and the detail carries a bold
  // tag, so both test whether the page lets markup out of the attribute and out of the text.
  std::string page =
      load_failure_page(LoadFailure::other, "<b>x</b>", "https://a.example/\"><script>alert(1)</script>'");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // The quote, both angle brackets and the apostrophe all turn into entities, the apostrophe as a
  // numeric one, so the address stays text inside its quoted attribute.
  EXPECT_NE(page.find("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;"), std::string::npos);
}
