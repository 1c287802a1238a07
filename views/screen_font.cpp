#include "views/screen_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const QString kScreenFace = QStringLiteral("DejaVu Sans Mono");
// Where the glyphs the screen face lacks come from: Hangul for code page 949 screens. The
// font database names a face in the locale's language where the face has such a name (under
// a Korean locale NanumGothicCoding is listed as 나눔고딕코딩), so both names are looked for.
const char* const kFallbackFaces[] = {"DejaVu Sans Mono", "NanumGothicCoding", "나눔고딕코딩"};

bool systemHas(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QFont fixedPitchFont(const QString& family, const LogFont& description)
{
    QFont font(family);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    font.setWeight(description.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(description.italic != 0);
    return font;
}

// The largest pixel size whose line height fits the cell height asked for.
void fitHeight(QFont& font, int cellHeight)
{
    for (int pixels = cellHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= cellHeight)
            return;
    }
    font.setPixelSize(1);
}

} // namespace

void ScreenFont::build(const LogFont& description)
{
    // A positive height is the cell height; a negative one the character height (cell height
    // from the font); 0 the default.
    const int cellHeight = description.height > 0 ? description.height
                           : description.height < 0 ? -description.height
                                                    : 18;
    QStringList faces;
    const QString asked = QString::fromStdString(description.faceName);
    if (!asked.isEmpty() && asked.compare(QStringLiteral("Terminal"), Qt::CaseInsensitive) != 0 &&
        systemHas(asked))
        faces << asked;
    if (systemHas(kScreenFace))
        faces << kScreenFace;
    faces << QStringLiteral("Monospace");   // the fixed-pitch default, whatever it resolves to

    charWidth_ = 0;
    for (const QString& face : faces) {
        QFont font = fixedPitchFont(face, description);
        if (description.height > 0)
            fitHeight(font, cellHeight);
        else
            font.setPixelSize(cellHeight);
        const QFontMetrics metrics(font);
        if (metrics.averageCharWidth() < 1 || metrics.height() + metrics.leading() < 1)
            continue;   // a face without usable metrics: try the next
        font_ = font;
        charWidth_ = metrics.averageCharWidth();
        charHeight_ = metrics.height() + metrics.leading();
        ascent_ = metrics.ascent();
        break;
    }
    if (charWidth_ < 1) {   // nothing usable at all: keep the grid drawable
        font_ = fixedPitchFont(QStringLiteral("Monospace"), description);
        font_.setPixelSize(cellHeight);
        charWidth_ = std::max(1, QFontMetrics(font_).averageCharWidth());
        charHeight_ = std::max(1, cellHeight);
        ascent_ = std::max(0, QFontMetrics(font_).ascent());
    }

    fonts_.clear();
    fonts_.push_back(QRawFont::fromFont(font_));
    for (const char* face : kFallbackFaces) {
        const QString family = QString::fromUtf8(face);
        if (int(fonts_.size()) == kMaxFonts || !systemHas(family) ||
            family.compare(font_.family(), Qt::CaseInsensitive) == 0)
            continue;
        QFont fallback = fixedPitchFont(family, description);
        fallback.setPixelSize(font_.pixelSize());
        const QRawFont raw = QRawFont::fromFont(fallback);
        const bool known = std::any_of(fonts_.begin(), fonts_.end(), [&](const QRawFont& f) {
            return f.familyName() == raw.familyName() && f.styleName() == raw.styleName();
        });
        if (!known)
            fonts_.push_back(raw);
    }
    direct_.assign(kDirectGlyphs, GlyphRef{});
    others_.clear();
}

ScreenFont::GlyphRef ScreenFont::find(char32_t ch)
{
    GlyphRef* cached = ch < kDirectGlyphs ? &direct_[ch] : nullptr;
    if (cached && cached->font != -2)
        return *cached;
    if (!cached) {
        const auto it = others_.constFind(ch);
        if (it != others_.constEnd())
            return *it;
    }
    GlyphRef ref;
    ref.font = -1;
    const QString text = QString::fromUcs4(&ch, 1);
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (!fonts_[i].isValid() || !fonts_[i].supportsCharacter(ch))
            continue;
        quint32 indexes[2] = {0, 0};
        int count = 2;
        if (fonts_[i].glyphIndexesForChars(text.constData(), text.size(), indexes, &count) &&
            count == 1 && indexes[0] != 0) {
            ref = {int8_t(i), indexes[0]};
            break;
        }
    }
    if (cached)
        *cached = ref;
    else
        others_.insert(ch, ref);
    return ref;
}

void ScreenFont::drawRow(QPainter& painter, const CellGlyph* cells, int count, int x, int top)
{
    std::array<int, kMaxFonts> used{};
    const qreal baseline = top + ascent_;
    for (int c = 0; c < count; ++c) {
        const char32_t ch = cells[c].glyph;
        if (cells[c].width == 0 || ch == U' ' || ch == 0xA0)
            continue;   // blanks need no glyph: the cell is already filled
        const GlyphRef ref = find(ch);
        if (ref.font < 0)
            continue;
        const int n = used[ref.font]++;
        indexes_[ref.font][n] = ref.index;
        positions_[ref.font][n] = QPointF(x + c * charWidth_, baseline);
    }
    for (int f = 0; f < int(fonts_.size()); ++f) {
        if (used[f] == 0)
            continue;
        runs_[f].setRawFont(fonts_[f]);
        runs_[f].setRawData(indexes_[f].data(), positions_[f].data(), used[f]);
        painter.drawGlyphRun(QPointF(0, 0), runs_[f]);
    }
}
