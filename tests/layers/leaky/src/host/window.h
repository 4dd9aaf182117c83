// A host file that must not see GTK.
#include <gtk/gtk.h>
