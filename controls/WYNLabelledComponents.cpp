/*
 * Draws the captions of labelled components, sets up the labelled text editor and implements a
 * text link that opens a web page when pressed. The link's text passes from setLink to the painter
 * through an atomically stored pointer and a changed flag, and is shaped at the next paint. Its
 * address stays in the component and is checked at each press, not when it is set.
 */
#include "controls/WYNLabelledComponents.h"

#include "controls/WYNLookAndFeel.h"
#include "productdef/WYProductConstants.h"

void WYNLabelPainter::paint(qzv::gfx::Canvas* canvas)
{
    const auto area = qzv::gfx::Rect::makeXYWH(static_cast<float>(mLabelArea[0]), static_cast<float>(mLabelArea[1]),
                                               static_cast<float>(mLabelArea[2]), static_cast<float>(mLabelArea[3]));
    if (mOptional)
        drawText(*canvas, "Optional", WYNTextStyle(1, 0x88FFFFFF, 2, 0xFF111111, 0, 10.0f), 0, area);
    drawText(*canvas, mLabel.c_str(), WYNTextStyle(0, 0xFFFFFFFF, 0, 0xFF111111, 0, 14.0f), 0, area);
}

WYNTextEditorWithLabel::WYNTextEditorWithLabel(const std::string& label, bool optional)
    : WYNComponentWithLabel<WYNTextEditor>(std::make_shared<WYNTextEditor>(), {104, 4, 192, 26}, label, optional)
{
    mEditor = mComponent;
    mEditor->mStyle = WYNTextStyle(0, 0xFFFFFFFF, 0, 0xFF111111, 0, 18.0f);
    const auto scheme = WYNLookAndFeelWrapper::getInstance();
    mEditor->getScaffold()->setColour(juce::TextEditor::backgroundColourId,
                                      scheme->schemeColour(WYNColourIds::kAccentDark));
    mEditor->mConsumeReturnAndEscape = false;
    // The style was assigned straight to a field, so the layout is brought up to date here.
    mEditor->updateTextLayout();
}

juce::Rectangle<int> labelledButtonBounds()
{
    return {108, 4, 192, 26};
}

// ---------------------------------------------------------------------------------------------

WYNClickableLink::WYNClickableLink()
    : mOpener([](const juce::URL& url) { url.launchInDefaultBrowser(); }), mPainter(std::make_shared<Painter>())
{
    // The painter locks this reference on each paint and draws nothing when it is gone, so it is
    // set before the painter is installed.
    mPainter->mScaffold = getScaffold();
    setPainter(mPainter);
}

WYNClickableLink::~WYNClickableLink() = default;

void WYNClickableLink::setLink(const std::string& text, const std::string& url)
{
    mURL = juce::URL(juce::String::fromUTF8(url.c_str()));
    // The text is stored before the flag is raised. In the other order a paint in between could
    // clear the flag, shape the old text and never pick up the new one.
    std::atomic_store(&mPainter->mText, std::make_shared<std::string>(text));
    mPainter->mTextChangedFlag.store(true);
    getScaffold()->markDirty();
}

bool WYNClickableLink::isProductAddress(const juce::String& address)
{
    for (auto p = address.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        // Browsers commonly read a backslash as a slash and drop tabs and line breaks, so an
        // address holding them could open as something other than what the prefix comparison saw.
        if (c <= 0x20 || c == 0x7F || c == '\\')
            return false;
    }
    // The site's own prefix, followed by the end, a path, a query or a fragment: a longer host
    // ("example.com.evil") or a user part ("example.com@evil") never matches.
    const juce::String page = juce::String(productWebPage);
    // The same page over plain http is accepted as well.
    const juce::String insecure = page.replaceFirstOccurrenceOf("https://", "http://");
    for (const auto& prefix : {page, insecure})
    {
        if (!address.startsWithIgnoreCase(prefix))
            continue;
        const juce::String rest = address.substring(prefix.length());
        // A ".." segment could climb back out of the matched prefix. The search covers the whole
        // rest, so "/a?x=/../b" is refused too, although its dots stand in the query.
        if (rest.isEmpty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#')
            return !rest.contains("/../") && !rest.endsWith("/..");
    }
    return false;
}

void WYNClickableLink::mouseMove(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void WYNClickableLink::mouseDown(const juce::MouseEvent&)
{
    // Passing true includes the query parameters, so the check sees them as well.
    const auto address = mURL.toString(true);
    if (address.isEmpty() || !isProductAddress(address) || !mOpener)
        return;
    mOpener(mURL);
}

void WYNClickableLink::Painter::paint(qzv::gfx::Canvas* canvas)
{
    const auto scaffold = mScaffold.lock();
    if (scaffold == nullptr)
        return;
    // The flag is cleared before the text is loaded: a setLink arriving in between raises it
    // again, which costs at most one extra shaping.
    if (mTextChangedFlag.exchange(false))
    {
        const auto text = std::atomic_load(&mText);
        mTextLine.shape(text ? *text : std::string(), WYNTextStyle(2, 0xFFFFFFFF, 1, 0xFF111111, 0, 20.0f), {0.0f, 0.0f});
    }
    if (mTextLine.getText().empty())
        return;
    const float w = static_cast<float>(scaffold->node.bounds.width);
    const float h = static_cast<float>(scaffold->node.bounds.height);
    const auto& b = mTextLine.getBounds();
    // Subtracting b.left centres the visible box rather than the text origin. In a width of 300,
    // bounds from 2 to 102 give x = 150 - 2 - 50 = 98, so the text covers 100 to 200.
    const float x = w / 2.0f - b.left - (b.right - b.left) / 2.0f;
    const float y = h / 2.0f - b.top - (b.bottom - b.top) / 2.0f - 2.0f;
    qzv::gfx::Paint underline(0x55FFFFFF);
    underline.setStyle(qzv::gfx::PaintStyle::Stroke);
    underline.setStrokeWidth(2.0f);
    underline.setAntiAlias(true);
    // The stroke is 2 wide and centred 3 below the text box, so it covers 2 to 4 below it.
    canvas->drawLine(b.left + x, b.bottom + y + 3.0f, b.right + x, b.bottom + y + 3.0f, underline);
    mTextLine.draw(*canvas, {x, y}, qzv::gfx::Rect());
}
