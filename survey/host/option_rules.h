// option_rules.h: whether the options given go together.
#ifndef SURVEY_HOST_OPTION_RULES_H
#define SURVEY_HOST_OPTION_RULES_H

// 0, or the exit status of the refusal of the first option that does not
// go with those given.
int check_options(void);

#endif
