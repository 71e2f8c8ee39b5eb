/*
 * Writes the freedesktop files that make a program group in the applications menu, and an
 * autostart entry. Titles become file names through Slug, and paths and arguments become Exec=
 * values through DesktopExecLine's quoting. Every file goes through WriteEntry, which creates the
 * folder and renames a temporary file into place. CreateProgramGroup writes one entry per item,
 * then the .directory file, then the merged .menu that lists the entries. It stops at the first
 * failure and answers that failure's message.
 */
#include "setup/DesktopEntries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zelvorin {
namespace {

namespace fs = std::filesystem;

// An unset or empty HOME falls back to the root folder.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// One component of a file name made from a title: lower case, blanks to dashes.
std::string Slug(const std::string& text) {
    // Runs of other characters become one dash, and no dash starts or ends the result: "Zelvorin
    // Backup!" gives "zelvorin-backup". A title with no letters or digits gives an empty slug.
    std::string slug;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

bool HasControlCharacter(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// A value of a string key: backslashes doubled (the format's escapes).
std::string EntryString(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Writes the file through a temporary name, so an entry is either whole or absent.
std::string WriteEntry(const fs::path& file, const std::string& text) {
    std::error_code error;
    // Missing parent folders are created first, and a failure is reported with the folder's name.
    fs::create_directories(file.parent_path(), error);
    if (error) return file.parent_path().string() + ": " + error.message();
    const fs::path temp = file.string() + ".new";
    {
        // The stream is closed at the end of this block, before the rename.
        std::ofstream out(temp, std::ios::trunc);
        out << text;
        out.flush();
        if (!out) return temp.string() + ": " + std::strerror(errno);
    }
    // On failure the temporary file is removed and any existing entry stays as it was.
    fs::rename(temp, file, error);
    if (error) {
        fs::remove(temp, error);
        return file.string() + ": could not be written";
    }
    // An empty answer means the entry was written.
    return "";
}

bool IsProgram(const std::string& target) {
    struct stat st;
    // Only a regular file the user may execute counts as a program; a folder, a missing path or
    // any other file is opened with xdg-open.
    return stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(target.c_str(), X_OK) == 0;
}

std::string EntryText(const std::string& name, const std::string& exec, const std::string& categories) {
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + EntryString(name) + "\nExec=" + exec +
                       "\nTerminal=false\n";
    if (!categories.empty()) text += "Categories=" + categories + "\n";
    return text;
}

}  // namespace

std::string UserDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it starts with "/"; an unset, empty or relative value gives
    // HOME/.local/share, and UserConfigFolder does the same with HOME/.config.
    return data && *data == '/' ? data : HomeFolder() + "/.local/share";
}
std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return config && *config == '/' ? config : HomeFolder() + "/.config";
}
std::string ApplicationsFolder() { return UserDataFolder() + "/applications"; }
std::string AutostartFolder() { return UserConfigFolder() + "/autostart"; }

std::string DesktopExecLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line;
    // Each word is put in double quotes with ", `, $ and backslash escaped by a backslash, then
    // escaped again for the file format. The word a"b becomes "a\\"b" in the file, and 50% becomes
    // "50%%".
    auto add = [&line](const std::string& word) {
        if (!line.empty()) line += ' ';
        std::string quoted = "\"";
        for (const char c : word) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
        // Then the format's own escapes: backslashes doubled, '%' written as "%%".
        for (const char c : quoted) {
            if (c == '\\')
                line += "\\\\";
            else if (c == '%')
                line += "%%";
            else
                line += c;
        }
    };
    add(program);
    for (const std::string& a : arguments) add(a);
    return line;
}

std::string GroupFileStem(const std::string& group) { return Slug(group); }
std::string ItemEntryName(const std::string& group, const std::string& title) {
    // The group and title slugs joined by a dash: group "My Tools" with title "Editor" gives
    // my-tools-editor.desktop.
    return Slug(group) + "-" + Slug(title) + ".desktop";
}
std::string StartupEntryName(const std::string& title) { return Slug(title) + ".desktop"; }

std::string CreateStartupShortcut(const std::string& title, const std::string& target, const std::string& arguments) {
    // A control character in the target or the arguments is refused before any file is written.
    if (HasControlCharacter(target) || HasControlCharacter(arguments)) return target + ": not a usable file name";
    std::vector<std::string> args;
    // The whole arguments string becomes one quoted word, so blanks in it do not split it.
    if (!arguments.empty()) args.push_back(arguments);
    const std::string text = EntryText(title, DesktopExecLine(target, args), "") + "X-GNOME-Autostart-enabled=true\n";
    return WriteEntry(fs::path(AutostartFolder()) / StartupEntryName(title), text);
}

std::string CreateProgramGroup(const std::string& group, const std::vector<GroupItem>& items) {
    const std::string stem = GroupFileStem(group);
    // Each item's entry is tagged with the category X-<stem>, while the menu includes the entries
    // by file name.
    const std::string category = "X-" + stem;
    std::string menu =
        "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
        "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>" +
        stem +
        "</Name>\n"
        "    <Directory>" +
        stem + ".directory</Directory>\n    <Include>\n";
    for (const GroupItem& item : items) {
        // An item with a control character stops the group, and entries written before it stay in
        // place.
        if (HasControlCharacter(item.Target)) return item.Target + ": not a usable file name";
        // Programs are run; documents are opened with the desktop's handler for their type.
        const std::string exec =
            IsProgram(item.Target) ? DesktopExecLine(item.Target, {}) : DesktopExecLine("xdg-open", {item.Target});
        const std::string name = ItemEntryName(group, item.Title);
        if (std::string e =
                WriteEntry(fs::path(ApplicationsFolder()) / name, EntryText(item.Title, exec, category + ";"));
            !e.empty())
            return e;
        // An entry is listed in the menu only after it has been written.
        menu += "      <Filename>" + name + "</Filename>\n";
    }
    menu += "    </Include>\n  </Menu>\n</Menu>\n";
    // The directory file gives the menu folder its shown name, the group as given rather than its
    // slug.
    const std::string directory = "[Desktop Entry]\nType=Directory\nVersion=1.0\nName=" + EntryString(group) + "\n";
    if (std::string e =
            WriteEntry(fs::path(UserDataFolder()) / "desktop-directories" / (stem + ".directory"), directory);
        !e.empty())
        return e;
    // The merged menu is written last, after all the entries and the directory file it refers to.
    return WriteEntry(fs::path(UserConfigFolder()) / "menus" / "applications-merged" / (stem + ".menu"), menu);
}

}  // namespace zelvorin
