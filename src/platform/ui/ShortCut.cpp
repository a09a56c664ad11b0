#include "platform/ui/ShortCut.h"

#include <array>
#include <utility>

namespace {

// Keys whose virtual-key code is not their Qt code; letters and digits share theirs, and the
// function keys run in one block from VK_F1. Where two Qt keys are one Windows key (Shift+Tab
// arrives as Backtab, the keypad's Enter is Return), the first listed is the one read back.
constexpr std::array<std::pair<Qt::Key, quint8>, 29> NamedKeys{{
    {Qt::Key_Backspace, 0x08},    {Qt::Key_Tab, 0x09},         {Qt::Key_Backtab, 0x09},
    {Qt::Key_Return, 0x0D},       {Qt::Key_Enter, 0x0D},       {Qt::Key_Pause, 0x13},
    {Qt::Key_Escape, 0x1B},       {Qt::Key_Space, 0x20},       {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},     {Qt::Key_End, 0x23},         {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},         {Qt::Key_Up, 0x26},          {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},         {Qt::Key_Insert, 0x2D},      {Qt::Key_Delete, 0x2E},
    {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Equal, 0xBB},       {Qt::Key_Comma, 0xBC},
    {Qt::Key_Minus, 0xBD},        {Qt::Key_Period, 0xBE},      {Qt::Key_Slash, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
}};
constexpr quint8 VkF1 = 0x70, FunctionKeys = 24;

quint8 VirtualKeyOf(Qt::Key Key) {
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        return quint8(Key);
    if (Key >= Qt::Key_F1 && Key < Qt::Key_F1 + FunctionKeys)
        return quint8(VkF1 + (Key - Qt::Key_F1));
    for (const auto& [qtKey, virtualKey] : NamedKeys)
        if (qtKey == Key)
            return virtualKey;
    return 0;
}

Qt::Key QtKeyOf(quint8 VirtualKey) {
    if ((VirtualKey >= 'A' && VirtualKey <= 'Z') || (VirtualKey >= '0' && VirtualKey <= '9'))
        return Qt::Key(VirtualKey);
    if (VirtualKey >= VkF1 && VirtualKey < VkF1 + FunctionKeys)
        return Qt::Key(Qt::Key_F1 + (VirtualKey - VkF1));
    for (const auto& [qtKey, virtualKey] : NamedKeys)
        if (virtualKey == VirtualKey)
            return qtKey;
    return Qt::Key_unknown;
}

} // namespace

TShortCut KeyToShortCut(QKeyCombination Key) {
    const quint8 virtualKey = VirtualKeyOf(Key.key());
    const Qt::KeyboardModifiers modifiers = Key.keyboardModifiers();
    if (virtualKey == 0 || modifiers & Qt::MetaModifier)
        return scNone;
    return TShortCut(virtualKey | (modifiers & Qt::ShiftModifier ? scShift : 0) |
                     (modifiers & Qt::ControlModifier ? scCtrl : 0) |
                     (modifiers & Qt::AltModifier ? scAlt : 0));
}

QKeyCombination ShortCutToKey(TShortCut ShortCut) {
    const Qt::Key key = QtKeyOf(quint8(ShortCut & 0xFF));
    if (key == Qt::Key_unknown)
        return key;
    Qt::KeyboardModifiers modifiers;
    if (ShortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeyCombination(modifiers, key);
}
