#pragma once

#include "platform/Clipboard.h"

namespace tavelo::platform {

// An in-memory clipboard. `copy` stands for another program writing it.
class FakeClipboard : public Clipboard {
public:
    void copy(std::optional<std::string> text,
              std::optional<std::vector<std::string>> types = std::vector<std::string>{
                  "UTF8_STRING"}) {
        ++changeCount_;
        text_ = std::move(text);
        types_ = std::move(types);
    }

    std::int64_t changeCount() const override { return changeCount_; }
    std::optional<std::vector<std::string>> types() const override { return types_; }
    std::optional<std::string> plainText() const override { return text_; }
    std::optional<std::size_t> plainTextSize() const override {
        return text_ ? std::optional(text_->size()) : std::nullopt;
    }
    void clearContents() override {
        ++changeCount_;
        text_.reset();
        types_.reset();
    }
    void setPlainText(const std::string& text) override {
        ++changeCount_;
        text_ = text;
        types_ = std::vector<std::string>{"UTF8_STRING"};
    }

private:
    std::int64_t changeCount_ = 0;
    std::optional<std::string> text_;
    std::optional<std::vector<std::string>> types_;
};

}  // namespace tavelo::platform
