// The help file as the help viewer reads it: every link inside it leads to a topic, every place
// where the program sends the user to a topic of the help ("see X in the Y section of Help")
// names a topic that is there, and the browser's topic tells how to open folders and restore.
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AppPaths.h"
#include "shell/QtHelpViewer.h"
#include "tests/gui/support/GuiTest.h"

using namespace zelvorin;
using namespace zelvorin::guitest;

namespace {

namespace fs = std::filesystem;

struct Heading {
    int Level;
    QString Text;
};

struct HelpDocument {
    QStringList Anchors;
    QStringList Links;
    std::vector<Heading> Headings;
    // The plain text of each part of the document that begins at a named anchor.
    std::map<QString, QString> TopicText;
};

// Reads the document the viewer shows: its anchors, links and headings, as Qt's rich-text
// reader understood them.
HelpDocument ReadShown(const QTextDocument& document) {
    HelpDocument help;
    QString openTopic;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (const int level = block.blockFormat().headingLevel(); level > 0)
            help.Headings.push_back({level, block.text().trimmed()});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            for (const QString& name : format.anchorNames()) {
                help.Anchors << name;
                openTopic = name;
            }
            if (!format.anchorHref().isEmpty()) help.Links << format.anchorHref();
        }
        if (!openTopic.isEmpty()) help.TopicText[openTopic] += block.text() + "\n";
    }
    return help;
}

// Letters doubled by a slip of the keyboard ("erors" for "errors") do not make another topic.
QString Folded(QString text) {
    text = text.toLower().simplified();
    static const QRegularExpression doubled("(\\w)\\1+");
    return text.replace(doubled, "\\1");
}

class HelpFile : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        HelpPath = (fs::path(ZELVORIN_SOURCE_DIR) / "app" / "Zelvan.hlp").string();
        viewer = QtHelpViewer::OpenContents();
        ASSERT_NE(viewer, nullptr);
        help = ReadShown(*viewer->document());
    }
    void TearDown() override {
        if (viewer) viewer->close();
        GuiTest::TearDown();
    }
    QtHelpViewer* viewer = nullptr;
    HelpDocument help;
};

TEST_F(HelpFile, EveryLinkLeadsToATopic) {
    ASSERT_GE(help.Links.size(), 10);
    for (const QString& link : help.Links) {
        SCOPED_TRACE(link.toStdString());
        // Inside the one document: the viewer opens nothing else.
        ASSERT_TRUE(link.startsWith('#'));
        EXPECT_TRUE(help.Anchors.contains(link.mid(1)));
        // Followed as the user clicks it, the viewer stays in the help and moves to the topic.
        viewer->setSource(QUrl::fromLocalFile(QString::fromStdString(HelpPath)).resolved(QUrl(link)));
        EXPECT_EQ(viewer->source().fragment(), link.mid(1));
        EXPECT_FALSE(viewer->document()->isEmpty());
    }
    // Each topic of the contents is linked from it.
    for (const QString& anchor : help.Anchors) {
        if (anchor != "contents") {
            EXPECT_TRUE(help.Links.contains("#" + anchor)) << anchor.toStdString();
        }
    }
}

TEST_F(HelpFile, EveryReferenceOfTheProgramNamesATopicThatIsThere) {
    // Every "see X in the Y section of Help" in the program's sources.
    static const QRegularExpression reference("see ([^\"]+?) in the ([^\"]+?) section of Help");
    int found = 0;
    for (const char* folder : {"app", "checks", "diskette", "filesys", "imaging", "logs", "operations", "schedule",
                               "shell", "state", "setup", "fs", "disk", "platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZELVORIN_SOURCE_DIR) / folder)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // Adjacent string literals read as one text.
            QString source = QString::fromStdString(text.str());
            source.replace(QRegularExpression("\"\\s*\\n\\s*\""), "");
            for (auto m = reference.globalMatch(source); m.hasNext();) {
                const QRegularExpressionMatch match = m.next();
                ++found;
                const QString topic = match.captured(1);
                const QString section = match.captured(2);
                SCOPED_TRACE(entry.path().string() + ": " + match.captured(0).toStdString());
                // The section is a heading, and the topic a heading below it before the next
                // heading of the section's level.
                auto s = std::find_if(help.Headings.begin(), help.Headings.end(),
                                      [&](const Heading& h) { return Folded(h.Text) == Folded(section); });
                ASSERT_NE(s, help.Headings.end()) << "no section " << section.toStdString();
                bool inSection = false;
                for (auto h = s + 1; h != help.Headings.end() && h->Level > s->Level; ++h)
                    inSection = inSection || Folded(h->Text) == Folded(topic);
                EXPECT_TRUE(inSection) << "no topic " << topic.toStdString();
            }
        }
    }
    EXPECT_GE(found, 3);
}

TEST_F(HelpFile, TheBrowserTopicTellsHowToOpenFoldersAndRestore) {
    const QString browser = help.TopicText["browser"];
    ASSERT_FALSE(browser.isEmpty());
    for (const char* words : {"Open a folder", "double-click", "Enter", "Go back up", "Restore Files"})
        EXPECT_TRUE(browser.contains(words)) << words;
    const QString restore = help.TopicText["restorefiles"];
    EXPECT_TRUE(restore.contains("Restore Files"));
}

}  // namespace
