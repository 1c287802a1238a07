/*
 * Finds the release notes file in a folder, turns its bytes into text and shows them in a single
 * read-only, non-wrapping monospace window. showReleaseNotes ties the parts together: it brings
 * back the viewer held in the caller's QPointer, or else finds the file, reads it whole, decodes
 * it and creates a new viewer.
 */
#include "app/release_notes_viewer.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStringDecoder>

QString findReleaseNotes(const QString& folder)
{
    const QDir dir(folder);
    const QString exact = dir.filePath(QLatin1String(kReleaseNotesName));
    if (QFileInfo(exact).isFile())
        return exact;
    // Entries come sorted by name, so when several names match without regard to case, the first
    // in that order wins.
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : names) {
        if (name.compare(QLatin1String(kReleaseNotesName), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

QString decodeReleaseNotes(const QByteArray& bytes)
{
    // Stateless, so hasError covers only this buffer. Any invalid sequence sends the whole file to
    // the Korean decoders, and then to Latin-1, which accepts every byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder korean("CP949");
    if (!korean.isValid())
        korean = QStringDecoder("EUC-KR");
    if (korean.isValid())
        return korean.decode(bytes);
    return QString::fromLatin1(bytes);
}

ReleaseNotesViewer::ReleaseNotesViewer(const QString& text)
{
    // Closing deletes the viewer, which empties the caller's QPointer, so the next request builds
    // a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QLatin1String(kReleaseNotesName));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    setFont(font);
    setPlainText(text);
    resize(640, 480);
}

void showReleaseNotes(QPointer<ReleaseNotesViewer>& viewer, const QString& folder)
{
    if (viewer) {
        if (viewer->isMinimized())
            viewer->showNormal();
        viewer->raise();
        viewer->activateWindow();
        return;
    }
    QFile file(findReleaseNotes(folder));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    viewer = new ReleaseNotesViewer(decodeReleaseNotes(file.readAll()));
    viewer->show();
}
