#pragma once

#include <QKeyEvent>
#include <QObject>
#include <functional>

namespace tavelo {

// Sees every key press the application receives while it exists; a press its handler
// consumes goes no further.
class KeyMonitor : public QObject {
public:
    explicit KeyMonitor(std::function<bool(const QKeyEvent&)> handler);
    ~KeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(const QKeyEvent&)> handler_;
};

}  // namespace tavelo
