/*
 * Reads and edits INI-style text files. The text is split into lines that keep their own endings,
 * each line is classified with ParseLine, and lookups find a section's span and then a key's line
 * inside it. A read fetches the value from a fresh read of the file on every call. A write reads
 * the whole file, applies each entry to the text in memory through ApplyProfileWrite, and passes
 * the joined lines to ReplaceFile only when the text changed or the file was missing. ReplaceFile
 * writes a uniquely named file beside the target, flushes it and renames it over the target, so
 * the target is only ever swapped whole.
 */
#include "platform/PrivateProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace zelvorin::platform {
namespace {

// '\n' is not a blank because lines are already split on it; a '\r' left in a last line without
// '\n' is trimmed as a blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Names of different lengths never match; otherwise each byte is compared after std::tolower, and
// the cast keeps bytes above 127 from becoming negative arguments.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Keeping each line's own ending lets a write put untouched lines back byte for byte, even in a
// file that mixes "\n" and "\r\n".
struct Line {
    std::string text;    // without its line ending
    std::string ending;  // "\n", "\r\n", or "" for a last line without one
};

// Empty content gives no lines, and a final "\n" gives no empty last line: "a\r\nb" yields {"a",
// "\r\n"} and {"b", ""}. A '\r' is taken as part of the ending only right before '\n'.
std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t newline = content.find('\n', start);
        if (newline == std::string::npos) {
            lines.push_back({content.substr(start), ""});
            break;
        }
        std::string text = content.substr(start, newline - start);
        std::string ending = "\n";
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
            ending = "\r\n";
        }
        lines.push_back({std::move(text), std::move(ending)});
        start = newline + 1;
    }
    return lines;
}

enum class LineKind { Other, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;       // section or key name, blanks around it removed
    std::size_t valueStart = 0;  // entries: offset of the value in the line's text
};

// Returns views into text, so the caller's string must outlive the result. A blank line or one
// whose first non-blank is ';' is Other. One starting with '[' is a Section even without a closing
// ']' ("[Foo" names Foo), and rfind keeps inner brackets ("[a]b]" names "a]b"). Otherwise the text
// before the first '=' names an Entry.
ParsedLine ParseLine(std::string_view text, bool firstLine) {
    const char* const origin = text.data();
    // A byte-order mark in front of the first line is no part of its name.
    if (firstLine && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::string_view trimmed = Trim(text);
    ParsedLine parsed;
    if (trimmed.empty() || trimmed.front() == ';') return parsed;
    if (trimmed.front() == '[') {
        std::string_view body = trimmed.substr(1);
        const std::size_t close = body.rfind(']');
        if (close != std::string_view::npos) body = body.substr(0, close);
        parsed.kind = LineKind::Section;
        parsed.name = Trim(body);
        return parsed;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return parsed;
    parsed.kind = LineKind::Entry;
    parsed.name = Trim(text.substr(0, equals));
    // valueStart is measured from the line as given, not from the view after the mark: for a first
    // line of three mark bytes then "k=v", equals is 1 and the offset is 3 + 1 + 1 = 5, which
    // points at "v".
    parsed.valueStart = std::size_t(text.data() - origin) + equals + 1;
    return parsed;
}

// Where a section's lines lie: its header, and the line after its last line.
struct SectionSpan {
    bool found = false;
    std::size_t header = 0;
    std::size_t end = 0;
};

// Only the first section with the name counts: its span ends at the next header of any name, a
// repeat of the same name included, or at the end of the lines. When nothing matches, found stays
// false.
SectionSpan FindSection(const std::vector<Line>& lines, std::string_view section) {
    SectionSpan span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = ParseLine(lines[i].text, i == 0);
        if (parsed.kind != LineKind::Section) continue;
        if (span.found) {
            span.end = i;
            return span;
        }
        if (EqualNoCase(parsed.name, section)) {
            span.found = true;
            span.header = i;
        }
    }
    span.end = lines.size();
    return span;
}

// The line of key inside a section, or lines.size() when it has none.
std::size_t FindKey(const std::vector<Line>& lines, const SectionSpan& span, std::string_view key,
                    std::size_t& valueStart) {
    // The scan starts after the header, and only the first matching entry counts.
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const ParsedLine parsed = ParseLine(lines[i].text, i == 0);
        if (parsed.kind == LineKind::Entry && EqualNoCase(parsed.name, key)) {
            valueStart = parsed.valueStart;
            return i;
        }
    }
    return lines.size();
}

// Reads a whole file; on failure returns false with errno set.
bool ReadWholeFile(const std::string& path, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may change errno, so the read's error is saved and restored around it for the
            // caller.
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        content.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return true;
}

// Loops because write may take only part of the buffer; EINTR retries, and any other error returns
// false with errno set.
bool WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// "a/b.ini" gives "a", "/b.ini" gives "/", and a bare "b.ini" gives ".", the folder whose entry
// the rename changes.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Replaces the file by a new one holding content: written beside it under a unique name,
// flushed, then renamed over it, so that the old file survives any failure on the way.
bool ReplaceFile(const std::string& path, const std::string& content) {
    std::string target = path;
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        // Keep a link to the settings file a link: replace the file it points to.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
    }
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    // A target that exists but is not a regular file, such as a folder, is refused; a missing one
    // comes into being through the rename.
    if (exists && !S_ISREG(info.st_mode)) return false;

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    // Each name joins the process id and a per-process counter. O_EXCL refuses a name already
    // taken, so up to 100 names are tried, and any error other than EEXIST ends the attempt.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    // A replacement takes the old file's permission bits; a new file keeps 0666 less the umask.
    if (exists) ok = ::fchmod(fd, info.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    // close runs even when an earlier step failed, and it comes first in the expression so that
    // its failure is not skipped by short-circuiting.
    ok = (::close(fd) == 0) && ok;
    // The rename comes only after the data is flushed, so the target is replaced by a complete
    // file or not at all; on any failure the temporary file is removed.
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; the file is already complete whatever happens here.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool HasLineBreakOrZero(std::string_view text) {
    // The explicit length 3 makes the view include the zero byte, where a plain literal would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                     std::size_t bufferSize, const std::string& filePath) {
    // Only trailing blanks are stripped from the default; quotes in it are kept.
    std::string_view result = defaultValue;
    while (!result.empty() && IsBlank(result.back())) result.remove_suffix(1);

    std::string content;
    std::vector<Line> lines;
    // A file that cannot be read leaves no lines, which falls through to the default.
    if (ReadWholeFile(filePath, content)) lines = SplitLines(content);
    const SectionSpan span = FindSection(lines, Trim(section));
    std::size_t valueStart = 0;
    // Section and key are trimmed here, so blanks around them in the query do not matter.
    const std::size_t keyLine = span.found ? FindKey(lines, span, Trim(key), valueStart) : lines.size();
    if (keyLine < lines.size()) {
        result = Trim(std::string_view(lines[keyLine].text).substr(valueStart));
        // One pair of matching quotes is removed: 'abc' gives abc, while mismatched quotes or a
        // single quote character alone are kept as they are.
        if (result.size() >= 2 && (result.front() == '"' || result.front() == '\'') && result.back() == result.front())
            result = result.substr(1, result.size() - 2);
    }
    // A zero buffer gives an empty string; otherwise at most bufferSize - 1 characters are kept,
    // so "hello" with bufferSize 4 gives "hel".
    if (bufferSize == 0) return {};
    return std::string(result.substr(0, bufferSize - 1));
}

namespace {

// Applies one write to the file's text as WritePrivateProfileStringA does; false when the
// section, key or value would break the file's structure.
bool ApplyProfileWrite(std::string& content, std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // A line break in any part would spread the entry over several lines of the joined text, so it
    // is refused; a zero byte is refused with them.
    if (HasLineBreakOrZero(section) || HasLineBreakOrZero(key) || HasLineBreakOrZero(value)) return false;
    if (section.find(']') != std::string_view::npos) return false;
    // A key starting with '[' would read back as a section header, one starting with ';' as a
    // comment, and an '=' in it would move the split between key and value.
    if (key.empty() || key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';')
        return false;

    std::vector<Line> lines = SplitLines(content);
    // New lines copy the first line's ending, and use "\n" for an empty file.
    const std::string newline = !lines.empty() && lines.front().ending == "\r\n" ? "\r\n" : "\n";
    const std::string entry = std::string(key) + "=" + std::string(value);

    const SectionSpan span = FindSection(lines, section);
    if (span.found) {
        std::size_t valueStart = 0;
        const std::size_t keyLine = FindKey(lines, span, key, valueStart);
        if (keyLine < lines.size()) {
            // Keep the key as the file spells it, and the spacing around "=".
            Line& line = lines[keyLine];
            // valueStart points just after '='. Skipping the blanks that follow turns "Key = old"
            // into "Key = " followed by the new value.
            while (valueStart < line.text.size() && (line.text[valueStart] == ' ' || line.text[valueStart] == '\t'))
                ++valueStart;
            line.text = line.text.substr(0, valueStart) + std::string(value);
        } else {
            // The new entry goes after the section's last non-blank line, so trailing blank lines
            // stay before the next section. With the header at 2, "a=1" at 3, a blank line at 4
            // and the next header at 5, at becomes 4.
            std::size_t at = span.header + 1;
            for (std::size_t i = span.header + 1; i < span.end; ++i)
                if (!Trim(lines[i].text).empty()) at = i + 1;
            // If the line before the insertion was the file's last line and had no ending, it gets
            // one, so the entry starts on a line of its own.
            if (lines[at - 1].ending.empty()) lines[at - 1].ending = newline;
            lines.insert(lines.begin() + std::ptrdiff_t(at), Line{entry, newline});
        }
    } else {
        // The same step for a new section at the end of a file whose last line has no ending.
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
        lines.push_back({"[" + std::string(section) + "]", newline});
        lines.push_back({entry, newline});
    }

    std::string updated;
    updated.reserve(content.size() + entry.size() + section.size() + 8);
    for (const Line& line : lines) updated += line.text + line.ending;
    content.swap(updated);
    return true;
}

}  // namespace

bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                                const std::string& filePath) {
    // Routes through the batch writer, so a single write follows the same read, check and replace
    // path.
    return WritePrivateProfileStrings({{std::string(section), std::string(key), std::string(value)}}, filePath);
}

bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& filePath) {
    std::string content;
    // A missing file (ENOENT) counts as empty text and is created; any other read failure ends the
    // write before anything changes.
    const bool existed = ReadWholeFile(filePath, content);
    if (!existed && errno != ENOENT) return false;
    const std::string original = content;
    for (const ProfileEntry& e : entries)
        if (!ApplyProfileWrite(content, e.Section, e.Key, e.Value)) return false;
    // An existing file whose text is unchanged is not rewritten. A missing file is written even
    // then, so an empty batch creates an empty file.
    if (existed && content == original) return true;
    return ReplaceFile(filePath, content);
}

bool ReplaceWholeFile(const std::string& path, const std::string& content) { return ReplaceFile(path, content); }

}  // namespace zelvorin::platform
