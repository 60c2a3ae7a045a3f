#pragma once
// Turns key releases of '1' to '9' in the main window into marker-key posts. The key is not consumed.
#include <QObject>
#include <QWidget>
#include <functional>

namespace gpr {

// True for a widget that takes typed text: a key released there is never a marker key.
bool IsTextEntry(const QWidget* w);

class MarkerKeyFilter : public QObject {
public:
    // post receives the marker key 1..9.
    MarkerKeyFilter(QWidget* window, std::function<void(int key)> post, QObject* parent = nullptr);
    ~MarkerKeyFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<void(int)> m_post;
};

}  // namespace gpr
