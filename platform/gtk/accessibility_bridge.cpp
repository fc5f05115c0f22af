#include "platform/gtk/accessibility_bridge.h"

#include <atk-bridge.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <glib.h>

#include <cstdlib>
#include <memory>

namespace platform {
namespace {

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
struct PendingCallUnref {
    void operator()(DBusPendingCall* call) const { dbus_pending_call_unref(call); }
};
struct SourceDestroyer {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

// Whether the bridge runs, without starting it where it does not: it reads
// NO_AT_BRIDGE as below, and once started answers at once.
bool bridgeRuns() {
    const char* off = g_getenv("NO_AT_BRIDGE");
    if (off && std::atoi(off) == 1) return false;
    return atk_bridge_adaptor_init(nullptr, nullptr) == 0;
}

void markAnswered(DBusPendingCall*, void* answered) { *static_cast<bool*>(answered) = true; }

// Asks the registry a question that changes nothing, on the bridge's own
// connection, and runs the main loop until the answer is handled, or until the
// deadline. False when no answer was handled.
bool askRegistry(DBusConnection* bus, gint64 deadline) {
    const std::unique_ptr<DBusMessage, MessageUnref> question{dbus_message_new_method_call(
        "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "GetRegisteredEvents")};
    const gint64 left = deadline - g_get_monotonic_time();
    if (!question || left <= 0) return false;
    const int timeoutMs = static_cast<int>(left / 1000) + 1;
    DBusPendingCall* sent = nullptr;
    if (!dbus_connection_send_with_reply(bus, question.get(), &sent, timeoutMs) || !sent) return false;
    const std::unique_ptr<DBusPendingCall, PendingCallUnref> pending{sent};
    bool answered = false;
    dbus_pending_call_set_notify(pending.get(), markAnswered, &answered, nullptr);
    answered = dbus_pending_call_get_completed(pending.get());  // completed before the notification was set
    // Wakes the loop at the deadline, whatever else it waits for.
    const std::unique_ptr<GSource, SourceDestroyer> wake{g_timeout_source_new(static_cast<guint>(timeoutMs))};
    g_source_set_callback(
        wake.get(), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(wake.get(), nullptr);
    while (!answered && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    if (!answered) dbus_pending_call_cancel(pending.get());  // the notification would outlive `answered`
    return answered;
}

}  // namespace

void awaitAccessibilityRegistration(std::chrono::milliseconds bound) {
    if (!bridgeRuns()) return;
    DBusConnection* bus = atspi_get_a11y_bus();  // the bridge's, already open
    if (!bus) return;
    const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(bound).count();
    // The registration is due at once, at the highest priority: one turn of the loop sends it.
    g_main_context_iteration(nullptr, FALSE);
    // The registry answers a program's questions in the order they were asked,
    // and the connection hands the answers out in that order. The answer to
    // the first question comes after the registration's, whose handler asks who
    // listens; the answer to the second after that one's, which is what the
    // bridge waits for.
    for (int question = 0; question < 2; ++question)
        if (!askRegistry(bus, deadline)) return;
}

}  // namespace platform
