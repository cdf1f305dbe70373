// Reading a whole file for ParseFile: the one place of the TOML library that speaks to the
// operating system, for POSIX systems and for Windows.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace toml::read::detail {

/// The bytes of a file, or why they could not be had.
struct FileText {
    std::string text;
    /// Empty when the file was read; else "cannot open PATH: REASON" or "cannot read PATH: ...".
    std::string error;
};

/// Reads the regular file at path whole, refusing any other kind of file (which may never end
/// or may block), a path holding a NUL byte and a file of more than maxBytes.
FileText ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace toml::read::detail
