// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Colors.h"
#include "platform/ui/Control.h"

#include <QPlainTextEdit>

// A multi-line text control whose lines each carry a colour and a weight. Lines are blocks of
// the document, so appending at the end stays cheap however long the content grows.
class TRichEdit : public QPlainTextEdit, public TControl {
    Q_OBJECT
public:
    TRichEdit(TComponent* AOwner, QWidget* Parent);

    int LineCount() const;
    QString Line(int Index) const;
    void DeleteLine(int Index);
    // Every line followed by CR LF.
    QString Text() const;
    void SetText(const QString& Value);
    // Adds `Value` as the new last line, cut short where it would pass MaxLength.
    void AppendLine(const QString& Value, TColor Color, bool Bold);
    void Clear();

    // The weight that appended text takes. It never touches text already written, even when
    // the user has selected some.
    bool SelBold() const { return FSelBold; }
    void SetSelBold(bool Value) { FSelBold = Value; }
    void SelectAllText() { selectAll(); }
    void CopyToClipboard() { copy(); }

    // The most characters the content holds.
    qint64 MaxLength() const { return FMaxLength; }
    void SetMaxLength(qint64 Value) { FMaxLength = Value; }
    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool Value) { setLineWrapMode(Value ? WidgetWidth : NoWrap); }
    void SetScrollBars(bool Horizontal, bool Vertical);
    void SetColor(TColor Value);

    // Saves HTML, or UTF-8 text while PlainText is set; raises an Exception when the file
    // cannot be written. LoadFromFile reads the same two forms.
    bool PlainText = false;
    void SaveToFile(const QString& FileName) const;
    void LoadFromFile(const QString& FileName);

    // Asks for a scroll to the last line once the event loop next runs; the requests made
    // before then are served by one scroll.
    void PostScrollToBottom();

private:
    qint64 FMaxLength = 0x7FFFFFFE;
    bool FScrollPosted = false;
    bool FSelBold = false;
    // A document always has a block: this tells one empty line from no line at all.
    bool FHasLines = false;
};
