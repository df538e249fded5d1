/* Built against an installed tree, through pkg-config or find_package. */
#include <krb5/krb5.h>

#include <arpa/inet.h>
#include <stdio.h>

int main(void)
{
    int kerberos = krb5_getportbyname(NULL, "kerberos", "udp", -1);
    int missing = krb5_getportbyname(NULL, "no-such-service-here", "tcp", htons(750));

    if (kerberos != htons(88) || missing != htons(750)) {
        fprintf(stderr, "consumer: got %d and %d\n", kerberos, missing);
        return 1;
    }
    puts("consumer: ok");
    return 0;
}
