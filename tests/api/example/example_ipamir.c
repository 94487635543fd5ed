/* The same instance through the incremental C interface: hard (1 or 2),
 * soft literals 1 (weight 3) and 2 (weight 5); prints "30 3 1 -2". */
#include <drift/ipamir.h>
#include <stdio.h>

int main(void) {
  void* s = ipamir_init();
  ipamir_add_hard(s, 1);
  ipamir_add_hard(s, 2);
  ipamir_add_hard(s, 0);
  ipamir_add_soft_lit(s, 1, 3);
  ipamir_add_soft_lit(s, 2, 5);
  int answer = ipamir_solve(s);
  printf("%d %llu %d %d\n", answer, (unsigned long long)ipamir_val_obj(s), (int)ipamir_val_lit(s, 1),
         (int)ipamir_val_lit(s, 2));
  ipamir_release(s);
  return 0;
}
