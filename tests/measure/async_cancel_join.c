/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The krb5 project contributors */
/* async_cancel_join: without the library, what pthread_join gives for a
 * thread with asynchronous cancellation that is cancelled while its
 * cancellation is disabled, and acts on it when it enables it again. */
#include <pthread.h>
#include <stdio.h>

static pthread_barrier_t cancelled;

static void *run(void *arg)
{
    (void)arg;
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, NULL);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, NULL);
    pthread_barrier_wait(&cancelled);
    pthread_barrier_wait(&cancelled);
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, NULL); /* acted on here */
    return arg;
}

int main(void)
{
    pthread_t t;
    int not_run;
    void *result = &not_run;
    pthread_barrier_init(&cancelled, NULL, 2);
    pthread_create(&t, NULL, run, &not_run);
    pthread_barrier_wait(&cancelled);
    pthread_cancel(t);
    pthread_barrier_wait(&cancelled);
    pthread_join(t, &result);
    printf("async_cancel_join: pthread_join gave %s\n",
           result == PTHREAD_CANCELED ? "PTHREAD_CANCELED"
           : result == NULL           ? "a null result"
           : result == &not_run       ? "the thread's own return value"
                                      : "another result");
    return 0;
}
