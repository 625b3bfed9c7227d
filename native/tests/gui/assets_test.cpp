// The embedded files as served: decompressed whole, and the start files prepared ahead.
#include <gtest/gtest.h>

#include "framework/assets.h"

namespace {

using tolvo::embedded_files;
using tolvo::EmbeddedFile;
using tolvo::StartFiles;

std::string on_demand(std::string_view path) {
  auto a = tolvo::find_asset(embedded_files(), path);
  return a ? a->body : "(none)";
}

TEST(StartFiles, HandOutEachDocumentAndTheFilesItNamesOnceAsDecompressed) {
  StartFiles start(embedded_files(), {"/", "/csp.html", "/index.html"});
  struct Case {
    std::string_view key;
    bool prepared;
  } cases[] = {
      {"/csp.js", true},       // named by the second document, asked for before the first's
      {"/index.html", true},   // the document of "/"
      {"/index.js", true},     // named by it
      {"/csp.html", true},     //
      {"/frame.js", false},    // named by no document
      {"/foreign.js", false},  // a foreign script's name, not one of the files
      {"/index.html", false},  // handed out already
  };
  for (auto& c : cases) {
    auto body = start.take(c.key);
    EXPECT_EQ(body.has_value(), c.prepared) << c.key;
    if (body) {
      EXPECT_EQ(body->view(), on_demand(c.key)) << c.key;
    }
  }
}

TEST(StartFiles, GiveNothingOnceDroppedAndEndWhileStillPreparing) {
  StartFiles dropped(embedded_files(), {"/index.html"});
  dropped.drop();
  EXPECT_FALSE(dropped.take("/index.html"));
  EXPECT_FALSE(dropped.take("/index.js"));
  for (int i = 0; i < 20; ++i) StartFiles ended(embedded_files(), {"/index.html", "/csp.html"});
}

TEST(EmbeddedFiles, ADamagedFileDecompressesToNothing) {
  const EmbeddedFile& good = *tolvo::find_file(embedded_files(), "/index.js");
  std::string cut(good.compressed.substr(0, good.compressed.size() / 2));
  struct Case {
    const char* what;
    EmbeddedFile file;
  } cases[] = {
      {"shorter than its size", {good.key, good.compressed, good.size + 1}},
      {"longer than its size", {good.key, good.compressed, good.size - 1}},
      {"cut short", {good.key, cut, good.size}},
      {"not brotli", {good.key, "not brotli at all", good.size}},
  };
  EXPECT_EQ(tolvo::decompress(good), on_demand("/index.js"));
  for (auto& c : cases) EXPECT_FALSE(tolvo::decompress(c.file)) << c.what;
}

}  // namespace
