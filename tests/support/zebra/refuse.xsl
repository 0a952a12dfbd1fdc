<?xml version="1.0"?>
<!-- Passes a MARCXML record through, or fails on a record whose 001 is
     "refused", so that the server answers that record with a diagnostic. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:m="http://www.loc.gov/MARC21/slim">
  <xsl:template match="/">
    <xsl:if test="//m:controlfield[@tag='001'] = 'refused'">
      <xsl:message terminate="yes">refused</xsl:message>
    </xsl:if>
    <xsl:copy-of select="."/>
  </xsl:template>
</xsl:stylesheet>
