/*
 * Packs members held in memory into one gzip-compressed tar archive, also in memory. libarchive
 * passes its output to the Append callback, which adds it to a string; that string is complete
 * only once the close has succeeded. A failure gives nullopt and, if the caller wants it, a
 * message.
 */
#include "platform/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace platform {

namespace {

struct ArchiveFree {
  void operator()(archive* a) const noexcept { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const noexcept { archive_entry_free(e); }
};

la_ssize_t Append(archive* /*a*/, void* data, const void* buffer, std::size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
  // Reports the whole block as taken, so that libarchive does not offer part of it again.
  return static_cast<la_ssize_t>(length);
}

std::optional<std::string> Failed(archive* a, std::string* error) {
  if (error != nullptr) {
    // The text belongs to the archive, which is freed when the caller returns, so it is copied
    // here.
    const char* why = archive_error_string(a);
    *error = why != nullptr ? why : "the archive could not be made";
  }
  return std::nullopt;
}

} // namespace

const char* ArchiveSuffix() noexcept {
  return ".tar.gz";
}

std::optional<std::string> PackArchive(const std::vector<ArchiveMember>& members, std::string* error) {
  // Declared before the archive and so destroyed after it: freeing an archive that is still open
  // may write once more through Append.
  std::string out;
  const std::unique_ptr<archive, ArchiveFree> a(archive_write_new());
  if (!a) {
    if (error != nullptr) {
      *error = "out of memory";
    }
    return std::nullopt;
  }
  // pax keeps long names whole; names go as their bytes (UTF-8 already),
  // whatever the locale.
  if (archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
      archive_write_set_format_option(a.get(), "pax", "hdrcharset", "BINARY") != ARCHIVE_OK ||
      archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
      archive_write_open(a.get(), &out, nullptr, Append, nullptr) != ARCHIVE_OK) {
    return Failed(a.get(), error);
  }
  for (const ArchiveMember& m : members) {
    const std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    // The name's bytes as they are: a conversion through the locale (C in a
    // service) would lose a name beyond ASCII.
    archive_entry_copy_pathname(entry.get(), m.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0600);
    // The tar header comes before the data and states its size, so the size must be set before the
    // header is written.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(m.bytes.size()));
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(m.mtime), 0);
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
        archive_write_data(a.get(), m.bytes.data(), m.bytes.size()) !=
            static_cast<la_ssize_t>(m.bytes.size())) {
      // A warning counts as a failure too, since anything but ARCHIVE_OK or a full write ends up
      // here.
      return Failed(a.get(), error);
    }
  }
  // The close writes out what the compressor still holds and the archive's end, so its result
  // matters as much as that of the writes.
  if (archive_write_close(a.get()) != ARCHIVE_OK) {
    return Failed(a.get(), error);
  }
  return out;
}

} // namespace platform
