/*
 * Runs the program with the console profile and returns its exit status.
 */
#include "app/entry.h"
#include "builds/profile.h"

int main(int argc, char** argv) {
    return corvane::program_main(argc, argv, corvane::console_profile());
}
