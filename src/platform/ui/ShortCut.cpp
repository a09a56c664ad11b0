// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ShortCut.h"

#include <optional>
#include <span>

namespace {

struct TKeyRow {
    Qt::Key Key;
    quint8 VirtualKey;
};

// Keys whose virtual-key code is not their Qt code; letters and digits share theirs, and the
// function keys run in one block from VK_F1. Where two Qt keys are one Windows key (Shift+Tab
// arrives as Backtab, the keypad's Enter is Return), the first listed is the one read back.
constexpr TKeyRow NamedKeys[] = {
    {Qt::Key_Backspace, 0x08},   {Qt::Key_Tab, 0x09},        {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},       {Qt::Key_Return, 0x0D},     {Qt::Key_Enter, 0x0D},
    {Qt::Key_Pause, 0x13},       {Qt::Key_CapsLock, 0x14},   {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},       {Qt::Key_PageUp, 0x21},     {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},         {Qt::Key_Home, 0x24},       {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},          {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},
    {Qt::Key_Select, 0x29},      {Qt::Key_Printer, 0x2A},    {Qt::Key_Execute, 0x2B},
    {Qt::Key_Print, 0x2C},       {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},
    {Qt::Key_Help, 0x2F},        {Qt::Key_Menu, 0x5D},       {Qt::Key_Sleep, 0x5F},
    {Qt::Key_NumLock, 0x90},     {Qt::Key_ScrollLock, 0x91}, {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Equal, 0xBB},       {Qt::Key_Comma, 0xBC},      {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},      {Qt::Key_Slash, 0xBF},      {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},  {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
};

// The keypad's own keys; Qt tells them from the main keys by the keypad modifier. The keypad's
// arrows, Home, End and the like share the main keys' codes.
constexpr TKeyRow KeypadKeys[] = {
    {Qt::Key_0, 0x60},     {Qt::Key_1, 0x61},     {Qt::Key_2, 0x62},        {Qt::Key_3, 0x63},
    {Qt::Key_4, 0x64},     {Qt::Key_5, 0x65},     {Qt::Key_6, 0x66},        {Qt::Key_7, 0x67},
    {Qt::Key_8, 0x68},     {Qt::Key_9, 0x69},     {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},
    {Qt::Key_Comma, 0x6C}, {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},   {Qt::Key_Slash, 0x6F},
};

// Qt names the symbol that Shift gives on a key, where Windows names the key and the Shift
// flag: Shift+1 arrives as "!". These are read one way only; the value comes back as Shift and
// the key. The keyboard is taken to be the US layout, as the virtual-key codes of the
// punctuation keys are.
constexpr TKeyRow ShiftedSymbols[] = {
    {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},     {Qt::Key_Percent, '5'},     {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'}, {Qt::Key_Colon, 0xBA},      {Qt::Key_Plus, 0xBB},
    {Qt::Key_Less, 0xBC},      {Qt::Key_Underscore, 0xBD}, {Qt::Key_Greater, 0xBE},
    {Qt::Key_Question, 0xBF},  {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Bar, 0xDC},       {Qt::Key_BraceRight, 0xDD}, {Qt::Key_QuoteDbl, 0xDE},
};

constexpr quint8 VkF1 = 0x70, FunctionKeys = 24;
constexpr TShortCut KnownFlags = scShift | scCtrl | scAlt;

std::optional<quint8> VirtualKeyIn(std::span<const TKeyRow> Rows, Qt::Key Key) {
    for (const TKeyRow& row : Rows)
        if (row.Key == Key)
            return row.VirtualKey;
    return std::nullopt;
}

std::optional<Qt::Key> KeyIn(std::span<const TKeyRow> Rows, quint8 VirtualKey) {
    for (const TKeyRow& row : Rows)
        if (row.VirtualKey == VirtualKey)
            return row.Key;
    return std::nullopt;
}

std::optional<quint8> MainVirtualKey(Qt::Key Key) {
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        return quint8(Key);
    if (Key >= Qt::Key_F1 && Key < Qt::Key_F1 + FunctionKeys)
        return quint8(VkF1 + (Key - Qt::Key_F1));
    return VirtualKeyIn(NamedKeys, Key);
}

std::optional<Qt::Key> MainKey(quint8 VirtualKey) {
    if ((VirtualKey >= 'A' && VirtualKey <= 'Z') || (VirtualKey >= '0' && VirtualKey <= '9'))
        return Qt::Key(VirtualKey);
    if (VirtualKey >= VkF1 && VirtualKey < VkF1 + FunctionKeys)
        return Qt::Key(Qt::Key_F1 + (VirtualKey - VkF1));
    return KeyIn(NamedKeys, VirtualKey);
}

} // namespace

TShortCut KeyToShortCut(QKeyCombination Key) {
    const Qt::KeyboardModifiers modifiers = Key.keyboardModifiers();
    if (modifiers & Qt::MetaModifier)
        return scNone;
    TShortCut flags = (modifiers & Qt::ShiftModifier ? scShift : 0) |
                      (modifiers & Qt::ControlModifier ? scCtrl : 0) |
                      (modifiers & Qt::AltModifier ? scAlt : 0);
    std::optional<quint8> virtualKey;
    if (modifiers & Qt::KeypadModifier)
        virtualKey = VirtualKeyIn(KeypadKeys, Key.key());
    if (!virtualKey)
        virtualKey = MainVirtualKey(Key.key());
    if (!virtualKey) {
        virtualKey = VirtualKeyIn(ShiftedSymbols, Key.key());
        if (virtualKey)
            flags |= scShift;
    }
    return virtualKey ? TShortCut(*virtualKey | flags) : scNone;
}

QKeyCombination ShortCutToKey(TShortCut ShortCut) {
    if (ShortCut & ~(KnownFlags | 0xFF))
        return Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    if (ShortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        modifiers |= Qt::AltModifier;
    const quint8 virtualKey = quint8(ShortCut & 0xFF);
    if (const std::optional<Qt::Key> key = KeyIn(KeypadKeys, virtualKey))
        return QKeyCombination(modifiers | Qt::KeypadModifier, *key);
    if (const std::optional<Qt::Key> key = MainKey(virtualKey))
        return QKeyCombination(modifiers, *key);
    return Qt::Key_unknown;
}
