#pragma once

// The product's own colour ids (beside JUCE's), looked up by render nodes in their own table first
// and then in the look-and-feel's scheme.
namespace WYNColourIds
{
enum : int
{
    kAccent = 0x3000001,           // the product purple
    kAccentDark = 0x3000002,       // the purple, darker
    kBrightText = 0x3000003,       // white, nearly opaque
    kSoftText = 0x3000004,         // white, three quarters
    kText = 0x3000005,             // text on panels: black or white at 0xD9
    kPanelBackground = 0x3000006,  // dialog and browser background
    kSelection = 0x3000007,        // selected rows and fields
    kRaisedBackground = 0x3000008, // fields and raised rows
    kListBackground = 0x3000009,   // list rows
    kWindowBackground = 0x300000B  // the browser's window
};
}  // namespace WYNColourIds
