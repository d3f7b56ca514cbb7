#include <gtest/gtest.h>

#include "settings/EndpointSecurity.h"

namespace {

TEST(EndpointSecurity, PlainHttpAwayFromThisMachineSendsTheKeyInClearAndNeedsConsentPerAddress)
{
    const struct {
        const char* url;
        bool inClear;
    } cases[] = {
        {"http://10.99.0.1:18082/v1/chat/completions", true},
        {"  http://example.com/v1  ", true},
        {"HTTP://Example.COM/v1", true},
        {"http://user:secret@10.0.0.1/v1", true},
        {"http://localhost.example.com/v1", true},
        {"http://127.0.0.1.nip.io/v1", true},
        {"http://0.0.0.0:8080/v1", true},
        {"http://[::ffff:10.0.0.1]/v1", true},
        {"http://[fe80::1]/v1", true},
        {"http://127.8.9.10/v1", false},
        {"http://localhost:11434/v1", false},
        {"http://LOCALHOST./v1", false},
        {"http://[::1]:8080/v1", false},
        {"http://[::ffff:127.0.0.1]/v1", false},
        {"https://10.99.0.1/v1", false},
        {"ftp://example.com/v1", false},
        {"example.com/v1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndpointSecurity::sendsKeyInClear(QString::fromUtf8(c.url)), c.inClear) << c.url;

    // Consent is asked for each new address that does.
    const QString remote = QStringLiteral("http://10.0.0.1/v1");
    EXPECT_TRUE(EndpointSecurity::needsConsent(remote, {}));
    EXPECT_TRUE(EndpointSecurity::needsConsent(remote, QStringLiteral("http://10.0.0.2/v1")));
    EXPECT_FALSE(EndpointSecurity::needsConsent(remote + QLatin1Char(' '), remote)) << "accepted before";
    EXPECT_FALSE(EndpointSecurity::needsConsent(QStringLiteral("https://10.0.0.1/v1"), {}));
    EXPECT_FALSE(EndpointSecurity::needsConsent(QStringLiteral("http://127.0.0.1/v1"), {}));
}

}
