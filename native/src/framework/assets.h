// Embedded page files: the table generated at build time from the built page, and
// lookup with decompression and MIME types for serving them. The files a page's start
// needs can be decompressed ahead, off the main thread, while the program starts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tolvo {

struct EmbeddedFile {
  std::string_view key;         // absolute path from the page folder's root, "/index.html"
  std::string_view compressed;  // brotli
  std::size_t size = 0;         // decompressed
};

// Defined by the generated table linked into the program.
const std::vector<EmbeddedFile>& embedded_files();

struct Asset {
  std::string key;
  std::string mime;
  std::string body;
};

// The file for a request path: the exact key; a path without a file extension that
// names no file gives "/index.html" (history routes survive a reload); else none.
const EmbeddedFile* find_file(const std::vector<EmbeddedFile>& files, std::string_view path);

// The file's bytes, or none when its compressed form is damaged.
std::optional<std::string> decompress(const EmbeddedFile& file);

// A file's bytes in pages of their own, outside the allocator: bytes made on another
// thread would otherwise stay in that thread's arena as memory the program keeps.
class FileBytes {
 public:
  explicit FileBytes(std::size_t size);
  ~FileBytes();
  FileBytes(FileBytes&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  FileBytes& operator=(FileBytes&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    return *this;
  }
  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// decompress, into pages of its own.
std::optional<FileBytes> decompress_to_pages(const EmbeddedFile& file);

// find_file, decompressed.
std::optional<Asset> find_asset(const std::vector<EmbeddedFile>& files, std::string_view path);

std::string mime_type_for(std::string_view key);

// The documents' start files, decompressed on a thread of their own from construction
// on: each document (request paths, as find_file takes them) first, then every embedded
// file it names in a src or href attribute, in the document's order. Each is handed out
// once, to the request that needs it; what was not asked for goes with drop().
class StartFiles {
 public:
  StartFiles(const std::vector<EmbeddedFile>& files, std::vector<std::string> documents);
  ~StartFiles();
  StartFiles(const StartFiles&) = delete;
  StartFiles& operator=(const StartFiles&) = delete;

  // The bytes of the file with this key, waited for while being decompressed; none when
  // it is not a start file, was already taken or dropped, or did not decompress.
  std::optional<FileBytes> take(std::string_view key);
  void drop();

 private:
  struct Entry {
    const EmbeddedFile* file;
    std::optional<FileBytes> body;
    bool ready = false;
    bool taken = false;
  };
  void prepare(std::vector<std::string> documents);

  const std::vector<EmbeddedFile>& files_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  bool listed_ = false;  // entries_ holds every start file
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace tolvo
