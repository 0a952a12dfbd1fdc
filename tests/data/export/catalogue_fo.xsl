<?xml version="1.0" encoding="UTF-8"?>
<!-- A printed catalogue: the custom nodes, the levels of the table of
     contents and each record's title, in document order. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:fo="http://www.w3.org/1999/XSL/Format">
  <xsl:output method="xml" encoding="UTF-8"/>
  <xsl:template match="/">
    <fo:root>
      <fo:layout-master-set>
        <fo:simple-page-master master-name="page" page-height="29.7cm" page-width="21cm" margin="2cm">
          <fo:region-body/>
        </fo:simple-page-master>
      </fo:layout-master-set>
      <fo:page-sequence master-reference="page">
        <fo:flow flow-name="xsl-region-body">
          <fo:block>Catalogue</fo:block>
          <xsl:apply-templates select="*"/>
        </fo:flow>
      </fo:page-sequence>
    </fo:root>
  </xsl:template>
  <xsl:template match="AdditionalTag/*">
    <fo:block><xsl:value-of select="name()"/>=<xsl:value-of select="."/></fo:block>
  </xsl:template>
  <xsl:template match="*[starts-with(name(), 'level_')]">
    <fo:block>[<xsl:value-of select="name()"/>] <xsl:value-of select="@CallNumber"/> | <xsl:value-of select="@Value1"/> | <xsl:value-of select="@Value2"/></fo:block>
    <xsl:apply-templates select="*"/>
  </xsl:template>
  <xsl:template match="record">
    <fo:block>Title: <xsl:value-of select="datafield[@tag='245']/subfield[@code='a']"/></fo:block>
  </xsl:template>
  <xsl:template match="*">
    <xsl:apply-templates select="*"/>
  </xsl:template>
</xsl:stylesheet>
