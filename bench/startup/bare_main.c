/* The floor for the command line's start: a C program that does nothing but
 * is linked, like the executable, to every library the program loads at
 * start (the desktop and libcurl are loaded later, when used). */
int main(void) { return 0; }
