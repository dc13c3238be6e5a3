#pragma once

#include "LaserCore/Base/LaserError.hpp"

#include <string_view>

namespace laser {

// The failures of the line to the controller itself: the port or socket could not be opened,
// broke off or stopped answering, or what answers is no longer the controller that was read.
// The transport and the session throw them with these texts. Whoever holds a reading of the
// controller must read it again after one of them; any other failure (a check the session
// refused, an error the controller replied) leaves the controller as it was read.
struct LinkFailure {
    static constexpr std::string_view usbUnavailable = "USB-порт недоступен";
    static constexpr std::string_view usbOpenFailed = "Не удалось открыть USB-порт: "; // then the system's reason
    static constexpr std::string_view usbBusy = "USB-порт занят";
    static constexpr std::string_view noTermios = "Порт не поддерживает termios";
    static constexpr std::string_view usbSettings = "Не удалось установить параметры USB 115200 8N1";
    static constexpr std::string_view usbUnplugged = "USB-порт отключился при подключении";
    static constexpr std::string_view transmission = "Ошибка передачи в USB-порт";
    static constexpr std::string_view disconnected = "Контроллер отключён";
    static constexpr std::string_view lost = "Потеряна связь с контроллером";
    static constexpr std::string_view timedOut = "Истекло время ожидания ответа контроллера";
    static constexpr std::string_view noStatus = "Контроллер не вернул статус";
    static constexpr std::string_view address = "Укажите локальный IPv4 и TCP-порт контроллера";
    static constexpr std::string_view tcpSilent = "TCP-подключение не ответило";
    static constexpr std::string_view tcpRefused = "TCP-порт контроллера недоступен";
    static constexpr std::string_view tcpSocket = "Не удалось открыть TCP-сокет";
    static constexpr std::string_view tcpOptions = "Не удалось настроить TCP-сокет";
    static constexpr std::string_view tcpUnreachable = "Лазер недоступен по TCP";
    static constexpr std::string_view notGRBL = "Контроллер должен подтвердить стандартный GRBL 1.1 через $I";
    static constexpr std::string_view changed = "Данные контроллера изменились. Прочитайте и подтвердите его заново.";

    // The error with one of the texts above (and, for usbOpenFailed, the reason after it).
    static LaserError error(std::string_view text, std::string_view detail = {});
    // Whether a failure is one of these: the controller must be read again.
    static bool lostController(const LaserError& error);
};

} // namespace laser
