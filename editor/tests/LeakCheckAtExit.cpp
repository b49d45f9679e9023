// Leak-checking builds: opening the editor leaves two 56-byte blocks that only the OpenGL driver
// holds, which carried no name a suppression could match once the driver was unloaded before the
// check at exit. The exit-time leak check is off for this program only; every access is
// still checked by the address sanitizer. Leaks of the editor itself are the leak program's to
// find (tests/leak/): it opens and closes the editor with the exit check on, checks in-process
// while the driver is loaded, and shows the driver's blocks are the same after one opening as
// after fifty.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __lsan_is_turned_off();
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
#endif
