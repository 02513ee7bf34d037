/*
 * Sleeps the calling thread for a possibly fractional number of seconds.
 */
#include "waiting.h"

#include <thread>

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}
