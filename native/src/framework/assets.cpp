/*
 * Serves the embedded, Brotli-compressed page files. A path is resolved with a fallback to
 * /index.html for routes, its MIME type comes from the extension, and a body is decompressed into
 * a string or into anonymous memory pages. StartFiles decompresses the start documents and the
 * files they name on a worker thread ahead of time, so that take can hand each body out once. drop
 * and the destructor stop the worker and free every body not taken.
 */
#include "framework/assets.h"

#include <brotli/decode.h>
#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "framework/context.h"

namespace tolvo {

std::string mime_type_for(std::string_view key) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},   {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},     {".json", "application/json"}, {".map", "application/json"},
      {".png", "image/png"},    {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},       {".webp", "image/webp"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".txt", "text/plain"},   {".wasm", "application/wasm"}};
  // Only a dot after the last slash counts, so "/a.b/c" has no extension; the extension is
  // lowercased (".PNG" gives image/png), and an unknown one gives application/octet-stream.
  auto dot = key.rfind('.');
  auto slash = key.rfind('/');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(key.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto& [e, t] : types)
      if (e == ext) return std::string(t);
  }
  return "application/octet-stream";
}

// One call into a buffer of the known size.
static bool decompress_into(const EmbeddedFile& file, char* out) {
  size_t size = file.size;
  // size goes in as the capacity and comes back as the count written; success needs Brotli's
  // success and exactly the recorded size.
  return BrotliDecoderDecompress(file.compressed.size(), reinterpret_cast<const uint8_t*>(file.compressed.data()),
                                 &size, reinterpret_cast<uint8_t*>(out)) == BROTLI_DECODER_RESULT_SUCCESS &&
         size == file.size;
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  if (!decompress_into(file, out.data())) return std::nullopt;
  return out;
}

FileBytes::FileBytes(std::size_t size) {
  if (size == 0) return;
  // A private anonymous mapping; failure throws bad_alloc as new would. Size 0 maps nothing and
  // leaves the data pointer null.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  size_ = size;
}

FileBytes::~FileBytes() {
  if (data_) munmap(data_, size_);
}

std::optional<FileBytes> decompress_to_pages(const EmbeddedFile& file) {
  FileBytes out(file.size);
  if (!decompress_into(file, out.data())) return std::nullopt;
  return out;
}

static const EmbeddedFile* exact_file(const std::vector<EmbeddedFile>& files, std::string_view key) {
  for (auto& f : files)
    if (f.key == key) return &f;
  return nullptr;
}

const EmbeddedFile* find_file(const std::vector<EmbeddedFile>& files, std::string_view path) {
  // An empty path means the root, which falls back to /index.html. Any other path whose last
  // segment has no dot, e.g. "/jobs/42", also gets /index.html, while a missing "/app.js" gives
  // null.
  if (path.empty()) path = "/";
  const EmbeddedFile* f = exact_file(files, path);
  if (!f && path == "/") f = exact_file(files, "/index.html");
  if (!f) {
    // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path counts as the last
    // segment.
    auto last = path.substr(path.rfind('/') + 1);
    if (last.find('.') == std::string_view::npos) f = exact_file(files, "/index.html");
  }
  return f;
}

std::optional<Asset> find_asset(const std::vector<EmbeddedFile>& files, std::string_view path) {
  const EmbeddedFile* f = find_file(files, path);
  if (!f) return std::nullopt;
  auto body = decompress(*f);
  if (!body) return std::nullopt;
  return Asset{std::string(f->key), mime_type_for(f->key), std::move(*body)};
}

StartFiles::StartFiles(const std::vector<EmbeddedFile>& files, std::vector<std::string> documents)
    : files_(files), worker_([this, documents = std::move(documents)]() mutable { prepare(std::move(documents)); }) {}

StartFiles::~StartFiles() {
  drop();
  worker_.join();
}

void StartFiles::prepare(std::vector<std::string> documents) {
  // Adds f unless listed already; under the lock.
  auto add = [this](const EmbeddedFile* f) -> Entry* {
    // Null for a file already listed, so a file named by two documents is listed once and a
    // document's body is never replaced.
    for (auto& e : entries_)
      if (e.file == f) return nullptr;
    return &entries_.emplace_back(Entry{f, std::nullopt});
  };
  for (auto& path : documents) {
    const EmbeddedFile* doc = find_file(files_, path);
    if (!doc) continue;
    auto body = decompress_to_pages(*doc);
    // Every ="/..." up to its closing quote: src and href of scripts, styles, preloads.
    std::vector<const EmbeddedFile*> named;
    std::string_view text = body ? body->view() : std::string_view();
    // Finds each value opening with =" and "/", e.g. src="/assets/app.js?v=2" names
    // "/assets/app.js" once the query or fragment is cut; names with no embedded file are skipped,
    // and an unclosed quote ends the scan.
    for (size_t p = text.find("=\"/"); p != std::string_view::npos; p = text.find("=\"/", p + 1)) {
      size_t begin = p + 2, end = text.find('"', begin);
      if (end == std::string_view::npos) break;
      std::string_view ref = text.substr(begin, end - begin);
      if (const EmbeddedFile* f = exact_file(files_, ref.substr(0, ref.find_first_of("?#")))) named.push_back(f);
    }
    std::lock_guard lock(mu_);
    // drop may have run while the document was decompressed without the lock; its body is then
    // discarded.
    if (stop_) return;
    if (Entry* e = add(doc)) {
      e->body = std::move(body);
      e->ready = true;
    }
    for (auto* f : named) add(f);
    changed_.notify_all();
  }
  std::unique_lock lock(mu_);
  // Tells take that no more entries will be added, so a key still not found returns empty instead
  // of waiting.
  listed_ = true;
  changed_.notify_all();
  for (size_t i = 0; i < entries_.size() && !stop_; ++i) {
    if (entries_[i].ready) continue;
    const EmbeddedFile* f = entries_[i].file;
    // Decompresses without the lock, so take can hand out ready entries meanwhile.
    lock.unlock();
    auto body = decompress_to_pages(*f);
    lock.lock();
    if (stop_) return;
    entries_[i].body = std::move(body);
    entries_[i].ready = true;
    changed_.notify_all();
  }
}

std::optional<FileBytes> StartFiles::take(std::string_view key) {
  std::unique_lock lock(mu_);
  for (;;) {
    // By index: the worker may add entries while this waits.
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].file->key != key) continue;
      // Waits for this entry to be ready or for drop; a second take of the same key, or one after
      // drop, gets nothing.
      changed_.wait(lock, [&] { return entries_[i].ready || stop_; });
      Entry& e = entries_[i];
      if (e.taken || !e.ready) return std::nullopt;
      e.taken = true;
      return std::move(e.body);
    }
    if (listed_ || stop_) return std::nullopt;
    // The key is not listed yet: waits for the worker to add entries or finish listing, then scans
    // again.
    changed_.wait(lock);
  }
}

void StartFiles::drop() {
  std::lock_guard lock(mu_);
  stop_ = true;
  for (auto& e : entries_) {
    // Frees the bodies and marks every entry taken, so every later take returns nothing.
    e.body.reset();
    e.taken = true;
  }
  changed_.notify_all();
}

}  // namespace tolvo
