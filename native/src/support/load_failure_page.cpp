/*
 * Builds a self-contained HTML page by joining a fixed template with a Russian reason picked from
 * the failure kind, plus the HTML-escaped address and network detail. The address appears twice:
 * as visible text and in the retry button's data-url, which the inline handler reads back.
 */
#include "support/load_failure_page.h"

namespace tolvo {
namespace {

// Escapes the five characters that matter both in element text and in double-quoted attributes, so
// one output fits both places; for example a"<b becomes a&quot;&lt;b.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The reasons are fixed literals inserted without escaping; `other` gets the generic sentence.
const char* reason(LoadFailure why) {
  switch (why) {
    case LoadFailure::host_not_found: return "Адрес сайта не найден. Проверьте подключение к интернету.";
    case LoadFailure::refused: return "Сайт не принимает соединения.";
    case LoadFailure::timed_out: return "Сайт не ответил вовремя.";
    case LoadFailure::no_network: return "Нет связи с сетью.";
    case LoadFailure::other: break;
  }
  return "Страницу не удалось загрузить.";
}

}  // namespace

// The last piece uses the R"P( delimiter because its text contains )" right after
// this.dataset.url, which would end a plain raw string.
std::string load_failure_page(LoadFailure why, const std::string& detail, const std::string& url) {
  // The address goes back in through a data attribute, never into script text.
  return std::string(R"(<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>Страница входа не открылась</title>
<style>
:root { color-scheme: light dark; font-family: system-ui, sans-serif; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center; }
main { max-width: 420px; padding: 24px; }
h1 { font-size: 20px; margin: 0 0 12px; }
p { margin: 0 0 8px; line-height: 1.45; }
.small { font-size: 12px; opacity: 0.6; word-break: break-all; }
button { margin-top: 16px; font: inherit; font-weight: 600; padding: 8px 18px; border-radius: 8px; border: 0;
         background: #16a34a; color: #fff; cursor: pointer; }
</style></head>
<body><main>
<h1>Страница входа не открылась</h1>
<p id="reason">)") +
         reason(why) + R"(</p>
<p class="small" id="address">)" +
         escaped(url) + R"(</p>
<p class="small" id="detail">)" +
         escaped(detail) + R"(</p>
<button id="retry" type="button" data-url=")" +
         escaped(url) + R"P(" onclick="location.replace(this.dataset.url)">Повторить</button>
</main></body></html>
)P";
}

}  // namespace tolvo
