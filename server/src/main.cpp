/*
 * Hands control to the application; what run() returns becomes the process's exit status.
 */
#include "app/app.h"

int main() { return norvale::app::run(); }
