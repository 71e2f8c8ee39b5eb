// The version-installation service the setup program installs its files through: where a file
// is now and whether it is in use (VerFindFileA), and the installation itself (VerInstallFileA),
// which expands sources stored in the Microsoft LZ ("SZDD") format with libmspack.
//
// The rule this stand-in follows:
// - The program files carry no version resource, and the setup always installs with
//   VIFF_FORCEINSTALL, so no version is compared: the source always replaces the destination.
// - A destination file is in use when a running process holds it open or mapped (an open
//   descriptor or a mapping listed under /proc); VerFindFileA then answers VFF_FILEINUSE, and
//   VerInstallFileA refuses to replace it with VIF_FILEINUSE.
// - The source is expanded (or copied, when it is not compressed) into a temporary file beside
//   the destination, flushed, and renamed over the destination, so a failed installation never
//   leaves a half-written program file under its real name.
#pragma once
#include <cstdint>
#include <string>

namespace zelvorin::platform {

// Answer bits of VerFindFileA.
constexpr std::uint32_t VFF_CURNEDEST = 0x1;     // the file is elsewhere than the destination
constexpr std::uint32_t VFF_FILEINUSE = 0x2;     // the file is in use
constexpr std::uint32_t VFF_BUFFTOOSMALL = 0x4;  // a folder did not fit its buffer

// Answer bits of VerInstallFileA.
constexpr std::uint32_t VIFF_FORCEINSTALL = 0x1;
constexpr std::uint32_t VIF_TEMPFILE = 0x1;
constexpr std::uint32_t VIF_WRITEPROT = 0x40;
constexpr std::uint32_t VIF_FILEINUSE = 0x80;
constexpr std::uint32_t VIF_OUTOFSPACE = 0x100;
constexpr std::uint32_t VIF_ACCESSVIOLATION = 0x200;
constexpr std::uint32_t VIF_SHARINGVIOLATION = 0x400;
constexpr std::uint32_t VIF_CANNOTCREATE = 0x800;
constexpr std::uint32_t VIF_CANNOTDELETE = 0x1000;
constexpr std::uint32_t VIF_CANNOTRENAME = 0x2000;
constexpr std::uint32_t VIF_OUTOFMEMORY = 0x8000;
constexpr std::uint32_t VIF_CANNOTREADSRC = 0x10000;
constexpr std::uint32_t VIF_CANNOTREADDST = 0x20000;
constexpr std::uint32_t VIF_BUFFTOOSMALL = 0x40000;

// The size of the folder and file-name buffers the setup passes (255 characters and the end).
constexpr std::size_t VerBufferSize = 255;

// Where `fileName` is installed now (currentFolder: the application folder when the file is
// there, else empty) and where it should go (destFolder: the application folder). Host folders.
std::uint32_t VerFindFileA(std::uint32_t flags, const std::string& fileName, const std::string& windowsFolder,
                           const std::string& appFolder, std::string& currentFolder, std::string& destFolder);

// Installs sourceFolder/sourceName as destFolder/destName, expanding an SZDD source. Answers 0
// on success, else VIF_ bits. Host folders.
std::uint32_t VerInstallFileA(std::uint32_t flags, const std::string& sourceName, const std::string& destName,
                              const std::string& sourceFolder, const std::string& destFolder,
                              const std::string& currentFolder, std::string& tempFile);

// True when a running process holds the file open or mapped.
bool FileInUse(const std::string& path);

}  // namespace zelvorin::platform
