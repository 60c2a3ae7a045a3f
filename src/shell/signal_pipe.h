#pragma once
// SIGINT and SIGTERM as an ordinary event: the handler only writes one byte to a pipe; the user-interface
// thread reads it and closes the main frame the way the operator would.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace gpr {

class SignalPipe : public QObject {
public:
    // Installs the handlers; onSignal runs on the user-interface thread once per signal received.
    explicit SignalPipe(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~SignalPipe() override;
    bool Ok() const { return m_ok; }

private:
    void OnReadable();
    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_ok = false;
};

}  // namespace gpr
