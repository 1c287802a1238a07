// The release notes "LQ409.TXT" beside the program, in a read-only text window of our own.
// One viewer at a time: asking again restores or raises the open one.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

inline constexpr const char* kReleaseNotesName = "LQ409.TXT";

// The notes file in `folder`: the exact name, else the first whose name matches it
// case-blind. Empty when there is none.
QString findReleaseNotes(const QString& folder);
// UTF-8 when the bytes are valid UTF-8, otherwise the Korean code page.
QString decodeReleaseNotes(const QByteArray& bytes);

class ReleaseNotesViewer final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ReleaseNotesViewer(const QString& text);
};

// Shows the viewer for the notes in `folder`, creating it in `viewer` when none is open. A
// file that cannot be read shows nothing, and nothing is reported.
void showReleaseNotes(QPointer<ReleaseNotesViewer>& viewer, const QString& folder);
