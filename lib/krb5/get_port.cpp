// Service port lookup through the system's services database.
#include "krb5_locl.h"

#include <netdb.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if KRB5_REENTRANT_LOOKUP

namespace {

// Ordinary services lines fit easily; larger entries take the heap path.
constexpr std::size_t stack_buffer_size = 1024;

// The platform reads every line up to the match into the buffer, so one long
// line hides everything behind it and each attempt rescans the database:
// jump past lines of tens of KiB at once, then grow steeply up to a bound no
// real database reaches, which also stops a source that always says ERANGE.
constexpr std::size_t first_heap_size = std::size_t{256} * 1024;
constexpr std::size_t heap_growth = 8;
constexpr std::size_t max_buffer_size = std::size_t{16} * 1024 * 1024;

enum class outcome { found, missing, too_small };

outcome query(const char *service, const char *proto, char *buf,
              std::size_t len, int &port)
{
    servent entry;
    servent *result = nullptr;
    const int rc = getservbyname_r(service, proto, &entry, buf, len, &result);
    // glibc and the BSDs return ERANGE; some older C libraries return -1
    // and set errno instead.
    if (rc == ERANGE || (rc == -1 && errno == ERANGE))
        return outcome::too_small;
    if (rc != 0 || result == nullptr)
        return outcome::missing;
    port = result->s_port;
    return outcome::found;
}

// Rare; kept out of line so that the common path saves no extra registers.
[[gnu::cold, gnu::noinline]] int lookup_on_heap(const char *service, const char *proto,
                                                int default_port)
{
    for (std::size_t len = first_heap_size; len <= max_buffer_size;
         len *= heap_growth) {
        char *buf = static_cast<char *>(std::malloc(len));
        if (buf == nullptr)
            return default_port;
        int port = default_port;
        const outcome got = query(service, proto, buf, len, port);
        std::free(buf);
        if (got != outcome::too_small)
            return port;
    }
    return default_port;
}

int lookup(const char *service, const char *proto, int default_port)
{
    char buf[stack_buffer_size];
    int port = default_port;
    if (query(service, proto, buf, sizeof buf, port) == outcome::too_small)
        return lookup_on_heap(service, proto, default_port);
    return port;
}

} // namespace

#else

#include <pthread.h>

namespace {

pthread_mutex_t lookup_lock = PTHREAD_MUTEX_INITIALIZER;

// getservbyname fills one entry shared by the whole process, so read s_port
// before anyone else may query. The query can be a cancellation point, and a
// thread cancelled while holding the lock would stop every later lookup.
int lookup(const char *service, const char *proto, int default_port)
{
    int cancel_state;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    pthread_mutex_lock(&lookup_lock);
    // cppcheck-suppress getservbynameCalled
    const servent *entry = getservbyname(service, proto);
    const int port = entry != nullptr ? entry->s_port : default_port;
    pthread_mutex_unlock(&lookup_lock);
    pthread_setcancelstate(cancel_state, nullptr);
    return port;
}

} // namespace

#endif

extern "C" int krb5_getportbyname(krb5_context, const char *service,
                                  const char *proto, int default_port)
{
    // The platform query crashes on a null name.
    if (service == nullptr)
        return default_port;
    return lookup(service, proto, default_port);
}
