#pragma once

// Real pointer, wheel and key input made with the XTEST extension on the test's X server (the
// display in DISPLAY). Kept apart from the tests: Xlib's macros clash with other headers.
class XInputDriver
{
public:
    // X11 key symbols the tests use.
    static constexpr unsigned long kUp = 0xff52;

    XInputDriver();
    ~XInputDriver();
    XInputDriver(const XInputDriver&) = delete;
    XInputDriver& operator=(const XInputDriver&) = delete;

    bool isOpen() const noexcept { return mDisplay != nullptr; }
    void moveTo(int screenX, int screenY);
    // Button 1 left, 3 right, 4 and 5 the wheel.
    void button(unsigned int button, bool down);
    void key(unsigned long keySym, bool down);

private:
    void flush();
    void* mDisplay = nullptr;
};
