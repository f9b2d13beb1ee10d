// A media player's part, for the idle tests: takes an inhibit on
// org.freedesktop.ScreenSaver and keeps its connection to the session bus
// until it is told on standard input to give it back ("uninhibit") or to go
// ("quit", or the end of input) without giving it back.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto call = [&](const QString& method, const QList<QVariant>& args) {
        QDBusMessage m =
            QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                           "org.freedesktop.ScreenSaver", method);
        m.setArguments(args);
        return bus.call(m);
    };
    QDBusReply<uint> cookie = call("Inhibit", {QStringLiteral("inhibitcaller"), QStringLiteral("a film")});
    if (!cookie.isValid()) {
        std::fprintf(stderr, "Inhibit failed: %s\n", qPrintable(cookie.error().message()));
        return 1;
    }
    std::printf("inhibited %u\n", cookie.value());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "uninhibit") {
            QDBusMessage reply = call("UnInhibit", {cookie.value()});
            std::printf("%s\n", reply.type() == QDBusMessage::ErrorMessage ? "refused" : "uninhibited");
            std::fflush(stdout);
        }
        if (line == "quit") break;
    }
    return 0;
}
