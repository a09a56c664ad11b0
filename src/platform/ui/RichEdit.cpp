// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/RichEdit.h"

#include "platform/os/Exceptions.h"
#include "platform/ui/ControlColor.h"

#include <QFile>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Holds text as document blocks, one per line, and converts it to and from CR LF strings and
// files. Qt's document has a block even when empty, so LineCount combines it with FHasLines; each
// method that replaces or empties the content must keep that flag right. AppendLine, DeleteLine
// and Text all rely on LineCount to tell an empty control from one blank line.
TRichEdit::TRichEdit(TComponent* AOwner, QWidget* Parent)
    : QPlainTextEdit(Parent), TControl(this, AOwner) {
    document()->setUndoRedoEnabled(false); // a log would keep every line twice
}

int TRichEdit::LineCount() const {
    return FHasLines || !document()->isEmpty() ? document()->blockCount() : 0;
}

QString TRichEdit::Line(int Index) const {
    return document()->findBlockByNumber(Index).text();
}

void TRichEdit::DeleteLine(int Index) {
    const QTextBlock block = document()->findBlockByNumber(Index);
    if (Index >= LineCount() || !block.isValid())
        return;
    // The only block cannot be removed, so Clear empties it and resets FHasLines.
    if (LineCount() == 1) {
        Clear();
        return;
    }
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (block.next().isValid())
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    else {
        // The last line has no break after it, so the one before it is removed instead; otherwise
        // an empty line would remain.
        cursor.setPosition(block.position() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

QString TRichEdit::Text() const {
    QString text;
    if (LineCount() == 0)
        return text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        text += block.text() + QStringLiteral("\r\n");
    return text;
}

// CR LF, CR and LF each end a line; the break after the last line starts none.
void TRichEdit::SetText(const QString& Value) {
    QString text = Value;
    // CR LF goes first, or each pair would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    if (text.endsWith(QChar('\n')))
        text.chop(1);
    setPlainText(text);
    // Tests Value, not the trimmed text: a lone CR LF leaves no text but is one empty line.
    FHasLines = !Value.isEmpty();
}

void TRichEdit::Clear() {
    clear();
    FHasLines = false;
}

void TRichEdit::AppendLine(const QString& Value, TColor Color, bool Bold) {
    QTextDocument& content = *document();
    // Qt counts a final block separator that is not content, hence the - 1; a new line after
    // existing ones also costs a break. With a limit of 10 and "abc" present, 10 - 3 - 1 leaves
    // room for 6.
    const qint64 room = FMaxLength - (content.characterCount() - 1) - (LineCount() > 0 ? 1 : 0);
    if (room < 0)
        return;
    QTextCharFormat format;
    format.setForeground(ColorToQColor(Color));
    format.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
    QTextCursor end(&content);
    end.movePosition(QTextCursor::End);
    // Must precede setting FHasLines, or the first line would get a blank one above it.
    if (LineCount() > 0)
        end.insertBlock();
    FHasLines = true;
    end.insertText(Value.left(qsizetype(qMin<qint64>(room, Value.size()))), format);
}

void TRichEdit::SetScrollBars(bool Horizontal, bool Vertical) {
    setHorizontalScrollBarPolicy(Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TRichEdit::SetColor(TColor Value) {
    SetControlColor(this, Value);
}

void TRichEdit::SaveToFile(const QString& FileName) const {
    QSaveFile file(FileName);
    const QByteArray bytes = PlainText ? Text().toUtf8() : document()->toHtml().toUtf8();
    // QSaveFile replaces the target only at commit, so a failed open or short write leaves an
    // existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot create file \"") + FileName +
                        QStringLiteral("\". ") + file.errorString());
}

void TRichEdit::LoadFromFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"") + FileName + QStringLiteral("\". ") +
                        file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    if (PlainText) {
        SetText(text);
    } else {
        document()->setHtml(text);
        // Empty HTML content counts as no lines.
        FHasLines = !document()->isEmpty();
    }
}

void TRichEdit::PostScrollToBottom() {
    if (FScrollPosted)
        return;
    FScrollPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before scrolling, so a later request posts a new scroll.
            FScrollPosted = false;
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        },
        Qt::QueuedConnection);
}
