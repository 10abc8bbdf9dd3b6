// Reads its input and then lets ten seconds pass before it ends, silent.

#include <chrono>
#include <iostream>
#include <thread>

int main()
{
    for (char c; std::cin.get(c);) {}
    std::this_thread::sleep_for(std::chrono::seconds(10));
}
