#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/WYNTextEditor.h"
#include "ui/framework/WYNSkiaComponent.h"
#include "ui/text/WYNTextHelpers.h"
#include "ui/text/WYNTextLine.h"

// The label painter of a labelled field: the label at the left of its area and, for optional
// fields, a dim "Optional" tag at the right of it. Immutable once made.
class WYNLabelPainter : public WYNSkiaComponent::PainterBase
{
public:
    WYNLabelPainter(std::string label, bool optional) : mLabel(std::move(label)), mOptional(optional) {}
    void paint(qzv::gfx::Canvas* canvas) override;

    const std::string mLabel;
    const bool mOptional;
    const int mLabelArea[4] = {0, 4, 96, 26};  // x, y, width, height
};

// A field of a dialog with its label to the left. The inner component is a child; the labelled
// component is as wide as the inner component's right edge.
template <typename T>
class WYNComponentWithLabel : public WYNComponent
{
public:
    using Painter = WYNLabelPainter;

    WYNComponentWithLabel(std::shared_ptr<T> component, juce::Rectangle<int> innerBounds, const std::string& label,
                          bool optional)
        : mComponent(std::move(component)), mPainter(std::make_shared<Painter>(label, optional))
    {
        if (mComponent != nullptr)
        {
            mComponent->setBounds(innerBounds);
            addAndMakeVisible(*mComponent);
        }
        setSize(innerBounds.getRight(), 34);
        setPainter(mPainter);
    }
    ~WYNComponentWithLabel() override
    {
        if (mComponent != nullptr)
            removeChildComponent(mComponent.get());
    }

    // The label never changes: only the inner component is asked.
    bool updatePainter(bool force) override
    {
        const auto inner = mComponent;
        return inner != nullptr && inner->updatePainter(force);
    }

    std::shared_ptr<T> mComponent;
    std::shared_ptr<Painter> mPainter;
};

// A labelled text field: the editor at (104, 4, 192, 26) in a 296 x 34 component, its text at
// size 18 in the regular font on the form's field colour. Return and Escape reach the dialog.
class WYNTextEditorWithLabel : public WYNComponentWithLabel<WYNTextEditor>
{
public:
    WYNTextEditorWithLabel(const std::string& label, bool optional);
    std::shared_ptr<WYNTextEditor> mEditor;
};

// A labelled check box made by the dialog: the button at (108, 4, 192, 26) in 300 x 34.
juce::Rectangle<int> labelledButtonBounds();

// A small underlined link. It opens only web addresses on the product's own site (an http(s)
// address under the product's web page, no user or port part); anything else is ignored, so a
// link made from outside text can never launch a program or a file.
class WYNClickableLink : public WYNComponent
{
public:
    class Painter : public WYNSkiaComponent::PainterBase
    {
    public:
        void paint(qzv::gfx::Canvas* canvas) override;

        std::atomic<bool> mTextChangedFlag{false};
        std::shared_ptr<std::string> mText;  // atomic shared-pointer operations only
        WYNTextLine mTextLine;               // render thread
        std::weak_ptr<WYNSkiaComponent::Scaffold> mScaffold;
    };

    WYNClickableLink();
    ~WYNClickableLink() override;

    void setLink(const std::string& text, const std::string& url);
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;

    // Whether an address may be opened: http or https, the product's host, a path under the
    // product's web page, nothing that could carry a user name or a different port.
    static bool isProductAddress(const juce::String& address);

    // Opens an address; the desktop's browser by default, replaceable for tests.
    std::function<void(const juce::URL&)> mOpener;
    std::shared_ptr<Painter> mPainter;
    juce::URL mURL;
};
