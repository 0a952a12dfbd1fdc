#include "platform/LocalHost.h"

#include <QSysInfo>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>

using namespace Qt::StringLiterals;

QString GetLocalComputerName()
{
    return QSysInfo::machineHostName().left(15);
}

QString GetLocalIPAddress()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The array is zero-filled and one byte is held back, so the name stays terminated even if
    // gethostname truncates it.
    if (::gethostname(name, sizeof name - 1) != 0)
        return u"0.0.0.0"_s;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return u"0.0.0.0"_s;
    char text[INET_ADDRSTRLEN] = {};
    // Only the first result is read. AF_INET in the hints makes ai_addr a sockaddr_in.
    const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    return ok ? QString::fromLatin1(text) : u"0.0.0.0"_s;
}
