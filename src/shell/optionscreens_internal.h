// The option screens' common shape, for the screens and the tests that look into them: row
// labels, option boxes each stepped by its arrow button, and sliders that store their position.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "shell/hubmenus.h"

class OptionScreen : public ShellScreen {
public:
    using Choice = std::initializer_list<std::pair<const char*, int>>;

    OptionScreen(WindowHandle dialog, const char* picture, const char* section);
    ~OptionScreen() override;

    // BACK writes the player settings record and closes the screen.
    void AddBackButton(const char* key, const char* english);
    void AddRowLabel(const char* key, const char* english, int y);
    // A row with an option box of the entries (option-box text keys and values) and its arrow,
    // whose click calls step with the box.
    ShellOptionBox* AddChoice(const char* key, const char* english, int y, Choice entries,
                              std::function<void(ShellOptionBox*)> step);
    // A row whose value is the record's byte at the offset, selected on opening.
    ShellOptionBox* AddByteChoice(const char* key, const char* english, int y, Choice entries, int offset);
    ShellSlider* AddSlider(int x, int y, int steps, int position, std::function<void(int)> store);
    ShellButton* ArrowOf(const ShellOptionBox* box) const;

    void Paint() override;
    void MouseDown(int x, int y) override;

    struct Row {
        std::unique_ptr<ShellOptionBox> box;
        ShellButton* arrow = nullptr;
    };
    struct Slider {
        std::unique_ptr<ShellSlider> widget;
        std::function<void(int)> store;
    };
    std::vector<Row> rows;
    std::vector<Slider> sliders;
};
