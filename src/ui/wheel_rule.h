#pragma once
// The program's wheel rule: a wheel turned over a drop-down or a spin box that does not have
// the keyboard focus scrolls the page it stands on and changes nothing. A value changes only
// where the owner clicked or tabbed to, never while scrolling past it.
class WheelRule {
public:
    WheelRule() = delete;
    // Installs the rule for the whole application (once; later calls do nothing).
    static void install();
};
